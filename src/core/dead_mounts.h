#pragma once
// The file systems that stopped answering, and whether a path leads onto one. Any call on a
// dead share sleeps in the kernel for good, so a path is judged by the mount it reaches: links
// are followed one component at a time, and only on file systems not fenced off, so a link, a
// bind mount, "//" or ".." into a dead share is fenced like the share's own path. Mounts
// stacked on or inside a dead one, and other mounts of its file system, are dead with it.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/mount_table.h"

namespace tarnwick::core {

/// The dead file systems one command found: a value the command passes to whatever touches
/// volumes, so that what it learns of a share (at any time while it runs) reaches every check.
/// Empty, it fences nothing and looks at nothing.
class DeadMounts {
 public:
  /// Marks the file system that `folder` (a volume's mount folder, else its root) lies on as
  /// one nothing may touch, named `label` (the volume's id) in messages. Only the kernel's mount
  /// table and the folders above `folder` on answering file systems are looked at. The
  /// system's root file system is never fenced as a whole: then only `folder` and what lies
  /// below it, as written, are.
  void fence_off(std::string_view folder, const std::string& label);

  /// The label of the fenced file system `path` leads onto, if any. A path that ends on an
  /// answering file system (or is missing there) is not fenced.
  std::optional<std::string> fenced_by(std::string_view path) const;

  /// Whether `path` leads onto a fenced file system; the path checks (core/paths) given this
  /// value then find it missing.
  bool is_fenced(std::string_view path) const { return fenced_by(path).has_value(); }

 private:
  /// A mount found dead, known by its folder and file system, so that a table read again
  /// finds it.
  struct DeadMount {
    MountEntry mount;
    std::string label;
  };
  struct Walk;

  Walk walk(std::string_view path) const;
  std::string label_of_mount(const std::string& resolved) const;
  std::optional<std::string> fenced_by_text(std::string_view path) const;
  void read_table_again();
  void spread_death();
  void remember_dead();

  std::vector<MountEntry> table_;    ///< read again at each fencing: mounts come and go
  std::vector<std::string> labels_;  ///< per entry of `table_`: empty while it answers
  std::vector<DeadMount> dead_;
  /// Folders fenced by their text where their file system could not be (the root one).
  std::vector<std::pair<std::string, std::string>> folders_;
  /// A path as written (no "..") to the label of the fenced file system it leads onto, or "":
  /// only a cache of answers, so kept by a const check.
  mutable std::map<std::string, std::string, std::less<>> verdicts_;
  bool any_ = false;  ///< whether anything was fenced: else nothing is looked at
};

}  // namespace tarnwick::core
