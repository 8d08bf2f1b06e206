#include "lutris/installation.h"

#include <optional>
#include <vector>

#include "core/environment.h"
#include "core/locations.h"
#include "core/paths.h"
#include "core/text.h"

namespace tarnwick::lutris {
namespace {

/// The Flatpak's private home, relative to the user's home.
constexpr std::string_view kFlatpakHome = ".var/app/net.lutris.Lutris";

/// The three base folders an installation keeps its files under.
struct Bases {
  std::vector<std::string> data;    ///< where pga.db may be, in order
  std::vector<std::string> config;  ///< where a lutris folder of game files may be, in order
  std::string cache;
  bool flatpak = false;
};

std::string home_or_empty() { return core::home_dir().value_or(""); }

/// The trimmed value of an XDG base variable, then the home-based default.
std::vector<std::string> xdg_then_home(const char* variable, std::string_view home_relative) {
  std::vector<std::string> bases;
  if (auto value = core::non_blank_env(variable)) bases.push_back(core::trim(*value));
  bases.push_back(core::join_path(home_or_empty(), home_relative));
  return bases;
}

Bases native_bases() {
  return Bases{.data = xdg_then_home("XDG_DATA_HOME", ".local/share"),
               .config = xdg_then_home("XDG_CONFIG_HOME", ".config"),
               .cache = xdg_then_home("XDG_CACHE_HOME", ".cache").front()};
}

Bases flatpak_bases() {
  const std::string base = core::join_path(home_or_empty(), kFlatpakHome);
  return Bases{.data = {core::join_path(base, "data")},
               .config = {core::join_path(base, "config")},
               .cache = core::join_path(base, "cache"),
               .flatpak = true};
}

std::string db_in(const std::string& data) { return core::join_path(data, "lutris/pga.db"); }

/// The data folder of `bases` that holds a pga.db.
std::optional<std::string> data_with_db(const Bases& bases) {
  for (const std::string& data : bases.data) {
    if (core::is_existing_file(db_in(data))) return data;
  }
  return std::nullopt;
}

/// Lutris keeps its game files in the configuration folder only where one already exists.
std::string games_dir_of(const Bases& bases, const std::string& data) {
  for (const std::string& config : bases.config) {
    const std::string lutris = core::join_path(config, "lutris");
    if (core::is_existing_dir(lutris)) return core::join_path(lutris, "games");
  }
  return core::join_path(data, "lutris/games");
}

LutrisInstallation installation_at(const Bases& bases, const std::string& data) {
  return LutrisInstallation{
      .db_path = db_in(data),
      .games_dir = games_dir_of(bases, data),
      .path_cache = core::join_path(bases.cache, "lutris/game-paths.json"),
      .data_dir = data,
      .flatpak = bases.flatpak,
  };
}

LutrisInstallation installation_in_use(const Bases& native) {
  if (auto data = data_with_db(native)) return installation_at(native, *data);
  const Bases flatpak = flatpak_bases();
  if (auto data = data_with_db(flatpak)) return installation_at(flatpak, *data);
  return installation_at(native, native.data.back());
}

}  // namespace

LutrisInstallation find_lutris_installation() {
  const Bases native = native_bases();
  LutrisInstallation installation = installation_in_use(native);
  installation.user_config_dir = native.config.front();
  if (auto db = core::non_blank_env("LUTRIS_DB")) installation.db_path = *db;
  if (auto games = core::non_blank_env("LUTRIS_CONFIG")) installation.games_dir = *games;
  return installation;
}

}  // namespace tarnwick::lutris
