#pragma once
// Path texts and the file-type tests every subsystem shares.

#include <optional>
#include <string>
#include <string_view>

#include "core/dead_mounts.h"

namespace tarnwick::core {

/// `base` + "/" + `relative`; no second slash when `base` ends with one; `relative` alone
/// when `base` is empty.
std::string join_path(std::string_view base, std::string_view relative);

/// The text without its trailing "/" characters ("///" gives the empty text).
std::string strip_trailing_slashes(std::string_view path);

/// Whether lexically_normal would give the path back as it is: not empty, no trailing slash
/// (but "/"), no empty, "." or ".." component.
bool is_lexically_normal(std::string_view path);

/// The path with empty and "." components dropped and ".." folded as text, without trailing
/// slashes: "/a//b/./c/../" gives "/a/b", "/.." gives "/", "../x" stays; an empty text stays.
/// Links are not consulted, so "lnk/.." is folded as if lnk were a folder.
std::string lexically_normal(std::string_view path);

/// The parent folder's text: "/a/b/" gives "/a", "/a" gives "/", "name" gives the empty
/// text; "/" and the empty text have none.
std::optional<std::string> parent_path(std::string_view path);

/// The checks that touch a path take the command's dead mounts (core/dead_mounts): a path
/// that leads onto a fenced file system is found missing, and nothing there is touched. The
/// forms without them are for paths on the system's own disks (configuration, home).

/// Metadata readable, following symbolic links; any error counts as false.
bool path_exists(const DeadMounts& dead, const std::string& path);
/// Whether there is an entry of that name, a dangling symbolic link included.
bool entry_exists(const DeadMounts& dead, const std::string& path);
bool is_existing_dir(const DeadMounts& dead, const std::string& path);
bool is_existing_file(const DeadMounts& dead, const std::string& path);
/// Whether the path is a folder (not a link to one) that holds no entry.
bool is_empty_folder(const DeadMounts& dead, const std::string& path);

/// The canonical absolute form when the path exists, else the text without trailing slashes;
/// nothing for nothing or the empty text.
std::optional<std::string> normalize_path(const DeadMounts& dead,
                                          const std::optional<std::string>& path);

/// The canonical form of the longest leading part of `path` that exists, with the rest of the
/// path (the parts not created yet) appended unchanged; nothing when no part exists.
std::optional<std::string> resolve_existing_prefix(const DeadMounts& dead, std::string_view path);

inline bool path_exists(const std::string& path) { return path_exists(DeadMounts(), path); }
inline bool entry_exists(const std::string& path) { return entry_exists(DeadMounts(), path); }
inline bool is_existing_dir(const std::string& path) { return is_existing_dir(DeadMounts(), path); }
inline bool is_existing_file(const std::string& path) {
  return is_existing_file(DeadMounts(), path);
}
inline std::optional<std::string> normalize_path(const std::optional<std::string>& path) {
  return normalize_path(DeadMounts(), path);
}

}  // namespace tarnwick::core
