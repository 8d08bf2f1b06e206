#pragma once
// The file systems that stopped answering, and whether a path leads onto one. Any call on a
// dead share sleeps in the kernel for good, so a path is judged by the mount it reaches: links
// are followed one component at a time, and only on file systems not fenced off, so a link, a
// bind mount, "//" or ".." into a dead share is fenced like the share's own path. Mounts
// stacked on or inside a dead one, and other mounts of its file system, are dead with it.

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::core {

/// Marks the file system that `folder` (a volume's mount folder, else its root) lies on as one
/// nothing may touch, named `label` (the volume's id) in messages. Only the kernel's mount table
/// and the folders above `folder` on answering file systems are looked at. The system's root
/// file system is never fenced as a whole: then only `folder` and what lies below it, as
/// written, are.
void fence_off(std::string_view folder, const std::string& label);

/// The label of the fenced file system `path` leads onto, if any. A path that ends on an
/// answering file system (or is missing there) is not fenced.
std::optional<std::string> fenced_by(std::string_view path);

/// Whether `path` leads onto a fenced file system; core/paths then finds it missing.
bool is_fenced(std::string_view path);

}  // namespace tarnwick::core
