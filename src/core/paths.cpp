/*
 * Handles paths as text (joining, stripping slashes, finding parents, folding to a lexical normal
 * form) and answers existence and type questions through stat, lstat, open and realpath. Every
 * file-system check first asks DeadMounts whether the path is fenced, and reports it missing
 * without touching it if so. lexically_normal returns the text at once when is_lexically_normal
 * accepts it; only otherwise does it split, fold and rejoin the components.
 * resolve_existing_prefix climbs through parent_path until normalize_path can canonicalize an
 * existing ancestor, then appends the names it climbed past.
 */
#include "core/paths.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/dead_mounts.h"

namespace tarnwick::core {
namespace {

std::optional<struct stat> stat_following_links(const DeadMounts& dead, const std::string& path) {
  struct stat info {};
  // The fence check runs before stat, so nothing on a fenced mount is reached.
  if (dead.is_fenced(path) || ::stat(path.c_str(), &info) != 0) return std::nullopt;
  return info;
}

std::vector<std::string_view> split_components(std::string_view path) {
  std::vector<std::string_view> components;
  std::size_t begin = 0;
  // The <= keeps a final empty component: "a/" splits into "a" and "", and the empty text gives
  // one empty component.
  while (begin <= path.size()) {
    std::size_t end = std::min(path.find('/', begin), path.size());
    components.push_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  return components;
}

/// The components that remain once empty ones, "." and foldable ".." are gone.
std::vector<std::string_view> fold_components(std::string_view path, bool absolute) {
  std::vector<std::string_view> kept;
  for (std::string_view component : split_components(path)) {
    if (component.empty() || component == ".") continue;
    if (component != "..") {
      kept.push_back(component);
    } else if (!kept.empty() && kept.back() != "..") {
      kept.pop_back();
    } else if (!absolute) {
      kept.push_back(component);  // above a relative start: keep it; above "/": nothing
    }
  }
  return kept;
}

std::string join_components(const std::vector<std::string_view>& components, bool absolute) {
  std::string joined = absolute ? "/" : "";
  for (std::string_view component : components) {
    // A slash goes between components but not right after the leading "/"; an empty list gives "/"
    // when absolute and the empty text otherwise.
    if (!joined.empty() && !joined.ends_with('/')) joined.push_back('/');
    joined.append(component);
  }
  return joined;
}

}  // namespace

bool is_lexically_normal(std::string_view path) {
  // The trailing-slash test runs first. The loop then refuses "//", "." and "..", including the
  // empty component after a leading "//".
  if (path.empty() || (path.size() > 1 && path.ends_with('/'))) return false;
  if (path == "/") return true;
  std::size_t start = path.starts_with('/') ? 1 : 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view component = path.substr(start, end - start);
    if (component.empty() || component == "." || component == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string lexically_normal(std::string_view path) {
  std::string trimmed = strip_trailing_slashes(path);
  // Input made only of slashes becomes "/"; only the empty input stays empty.
  if (trimmed.empty()) return std::string(path.empty() ? "" : "/");
  // Nearly every path is normal already: one look at it spares taking it apart.
  if (is_lexically_normal(trimmed)) return trimmed;
  bool absolute = trimmed.starts_with('/');
  return join_components(fold_components(trimmed, absolute), absolute);
}

std::string join_path(std::string_view base, std::string_view relative) {
  if (base.empty()) return std::string(relative);
  std::string joined(base);
  // base is not empty here, so back() has a character to read; "/" joined with "x" gives "/x", not
  // "//x".
  if (joined.back() != '/') joined.push_back('/');
  joined.append(relative);
  return joined;
}

std::string strip_trailing_slashes(std::string_view path) {
  std::size_t end = path.find_last_not_of('/');
  // find_last_not_of gives npos when every character is "/", so "///" and "" both give the empty
  // text.
  return end == std::string_view::npos ? std::string() : std::string(path.substr(0, end + 1));
}

std::optional<std::string> parent_path(std::string_view path) {
  std::string trimmed = strip_trailing_slashes(path);
  if (trimmed.empty()) return std::nullopt;
  std::size_t slash = trimmed.find_last_of('/');
  // A bare name's parent is the working folder, given as the empty text.
  if (slash == std::string::npos) return std::string();
  // Slashes before the last name are stripped too, so "/a//b" gives "/a"; when nothing is left, as
  // for "/a", the parent is "/".
  std::string parent = strip_trailing_slashes(std::string_view(trimmed).substr(0, slash));
  return parent.empty() ? std::string("/") : parent;
}

bool path_exists(const DeadMounts& dead, const std::string& path) {
  return stat_following_links(dead, path).has_value();
}

bool entry_exists(const DeadMounts& dead, const std::string& path) {
  struct stat info {};
  // lstat does not follow a final link, so a dangling link still counts as an entry.
  return !dead.is_fenced(path) && ::lstat(path.c_str(), &info) == 0;
}

bool is_existing_dir(const DeadMounts& dead, const std::string& path) {
  auto info = stat_following_links(dead, path);
  return info && S_ISDIR(info->st_mode);
}

bool is_existing_file(const DeadMounts& dead, const std::string& path) {
  auto info = stat_following_links(dead, path);
  return info && S_ISREG(info->st_mode);
}

bool is_empty_folder(const DeadMounts& dead, const std::string& path) {
  if (dead.is_fenced(path)) return false;
  // O_NOFOLLOW makes a link to a folder fail to open, so such a link never counts as an empty
  // folder.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    ::close(fd);
    return false;
  }
  // A folder that cannot be read to its end counts as holding something.
  bool empty = true;
  // readdir returns null both at the end of the folder and on an error; clearing errno first tells
  // the two apart.
  errno = 0;
  // The loop ends at the first name other than "." or "..", which turns empty false.
  for (const dirent* entry = ::readdir(folder); empty; entry = ::readdir(folder)) {
    if (entry == nullptr) {
      empty = errno == 0;
      break;
    }
    const std::string_view name = entry->d_name;
    empty = name == "." || name == "..";
  }
  ::closedir(folder);
  return empty;
}

std::optional<std::string> normalize_path(const DeadMounts& dead,
                                          const std::optional<std::string>& path) {
  if (!path || path->empty()) return std::nullopt;
  // realpath is tried only for an existing path; if it fails anyway, the text without trailing
  // slashes is returned.
  if (path_exists(dead, *path)) {
    std::unique_ptr<char, decltype(&std::free)> canonical(::realpath(path->c_str(), nullptr),
                                                          std::free);
    if (canonical) return std::string(canonical.get());
  }
  return strip_trailing_slashes(*path);
}

std::optional<std::string> resolve_existing_prefix(const DeadMounts& dead, std::string_view path) {
  std::string candidate(path);
  std::vector<std::string> missing_names;  // innermost first
  while (true) {
    // Trace: with /a existing and b and c missing, "/a/b/c" records "c" and then "b", and the
    // canonical form of /a gets "b" and then "c" appended.
    if (path_exists(dead, candidate)) {
      if (auto canonical = normalize_path(dead, candidate)) {
        std::string resolved = *canonical;
        for (auto name = missing_names.rbegin(); name != missing_names.rend(); ++name) {
          resolved = join_path(resolved, *name);
        }
        return resolved;
      }
    }
    std::size_t slash = candidate.find_last_of('/');
    auto parent = parent_path(candidate);
    // The climb gives up at a bare name, which has no slash, or at "/", whose only slash is its
    // last character.
    if (!parent || slash == std::string::npos || slash + 1 == candidate.size()) return std::nullopt;
    // The text after the last slash is the name just climbed past; parent_path strips slashes, so
    // the next round starts from a parent with no trailing slash.
    missing_names.push_back(candidate.substr(slash + 1));
    candidate = *parent;
  }
}

}  // namespace tarnwick::core
