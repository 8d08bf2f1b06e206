/*
 * Works out the program's folders from environment variables, falling back to the home folder,
 * which comes from HOME or else from the user database. Each call reads the environment and the
 * file system again, so the results follow any changes made between calls. The storage and record
 * folders take XDG_CONFIG_HOME whenever it is not blank, while the size cache takes it only when
 * it begins with a slash.
 */
#include "core/locations.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "core/environment.h"
#include "core/paths.h"

namespace tarnwick::core {
namespace {

constexpr std::string_view kProgramFolder = "tarnwick-helper";

std::optional<std::string> home_from_user_database() {
  long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it has no suggestion, so a 16384-byte buffer is used instead.
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // A lookup error, a missing entry, or an entry with a null or empty home all give nothing, so
  // home_dir never reports an empty home.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] == '\0') {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

/// The home folder, or the empty text (relative to the working folder) when unknown.
std::string home_or_empty() { return home_dir().value_or(""); }

/// The canonical folder a link such as ~/.steam/root points to, when it names one.
std::optional<std::string> linked_folder(const std::string& link) {
  if (!is_existing_dir(link)) return std::nullopt;
  return normalize_path(link);
}

}  // namespace

std::optional<std::string> home_dir() {
  auto home = raw_env("HOME");
  // An empty HOME counts as unset and falls through to the user database.
  if (home && !home->empty()) return home;
  return home_from_user_database();
}

std::string storage_config_dir() {
  if (auto config = non_blank_env("XDG_CONFIG_HOME")) return join_path(*config, kProgramFolder);
  // With an unknown home this is the relative ".config/tarnwick-helper", under the working folder.
  return join_path(join_path(home_or_empty(), ".config"), kProgramFolder);
}

std::string moves_started_dir() { return join_path(storage_config_dir(), "moves-started"); }

std::string removals_started_dir() { return join_path(storage_config_dir(), "removals-started"); }

std::string size_cache_dir() {
  auto config = raw_env("XDG_CONFIG_HOME");
  // A relative value, which storage_config_dir would accept, is skipped here; with no home either,
  // the cache goes to "./tarnwick-helper".
  if (config && config->starts_with('/')) return join_path(*config, kProgramFolder);
  if (auto home = home_dir()) return join_path(join_path(*home, ".config"), kProgramFolder);
  return join_path(".", kProgramFolder);
}

std::string steam_root() {
  // Used exactly as set, trailing slashes included, as long as it is not blank.
  if (auto explicit_path = non_blank_env("STEAM_ROOT")) return *explicit_path;
  const std::string home = home_or_empty();
  const std::string native = join_path(home, ".local/share/Steam");
  // The candidates are checked in order and the first existing folder wins; when none exists, the
  // default path is returned anyway.
  if (is_existing_dir(native)) return native;
  // Debian's and Ubuntu's package installs elsewhere and points these links at it.
  for (std::string_view link : {".steam/root", ".steam/steam"}) {
    // linked_folder canonicalizes, so the link's final target is returned rather than the link
    // itself.
    if (auto target = linked_folder(join_path(home, link))) return *target;
  }
  for (std::string_view flatpak : {".var/app/com.valvesoftware.Steam/.local/share/Steam",
                                   ".var/app/com.valvesoftware.Steam/data/Steam"}) {
    const std::string folder = join_path(home, flatpak);
    if (is_existing_dir(folder)) return folder;
  }
  return native;
}

}  // namespace tarnwick::core
