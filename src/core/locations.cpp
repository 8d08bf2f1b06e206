#include "core/locations.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "core/environment.h"
#include "core/paths.h"
#include "core/text.h"

namespace tarnwick::core {
namespace {

constexpr std::string_view kProgramFolder = "tarnwick-helper";

std::optional<std::string> home_from_user_database() {
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

/// The home folder, or the empty text (relative to the working folder) when unknown.
std::string home_or_empty() { return home_dir().value_or(""); }

/// Lutris's own rule: the explicit variable as set; else the trimmed XDG base joined with
/// `relative` when that exists; else the home-based path, unchecked.
std::string explicit_xdg_or_home(const char* explicit_variable, const char* xdg_variable,
                                 std::string_view home_base, std::string_view relative,
                                 bool (*exists)(const std::string&)) {
  if (auto explicit_path = non_blank_env(explicit_variable)) return *explicit_path;
  if (auto xdg_base = non_blank_env(xdg_variable)) {
    std::string candidate = join_path(trim(*xdg_base), relative);
    if (exists(candidate)) return candidate;
  }
  return join_path(join_path(home_or_empty(), home_base), relative);
}

}  // namespace

std::optional<std::string> home_dir() {
  auto home = raw_env("HOME");
  if (home && !home->empty()) return home;
  return home_from_user_database();
}

std::string storage_config_dir() {
  if (auto config = non_blank_env("XDG_CONFIG_HOME")) return join_path(*config, kProgramFolder);
  return join_path(join_path(home_or_empty(), ".config"), kProgramFolder);
}

std::string size_cache_dir() {
  auto config = raw_env("XDG_CONFIG_HOME");
  if (config && config->starts_with('/')) return join_path(*config, kProgramFolder);
  if (auto home = home_dir()) return join_path(join_path(*home, ".config"), kProgramFolder);
  return join_path(".", kProgramFolder);
}

std::string lutris_db_path() {
  return explicit_xdg_or_home("LUTRIS_DB", "XDG_DATA_HOME", ".local/share", "lutris/pga.db",
                              is_existing_file);
}

std::string lutris_games_dir() {
  return explicit_xdg_or_home("LUTRIS_CONFIG", "XDG_CONFIG_HOME", ".config", "lutris/games",
                              is_existing_dir);
}

std::string steam_root() {
  if (auto explicit_path = non_blank_env("STEAM_ROOT")) return *explicit_path;
  return join_path(home_or_empty(), ".local/share/Steam");
}

}  // namespace tarnwick::core
