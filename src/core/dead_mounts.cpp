#include "core/dead_mounts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <vector>

#include "core/mount_table.h"

namespace tarnwick::core {
namespace {

/// Links followed in one path at most, as the kernel allows.
constexpr int kLinkLimit = 40;

bool lies_in(std::string_view folder, std::string_view path) {
  if (folder == "/") return path.starts_with('/');
  return path.starts_with(folder) && (path.size() == folder.size() || path[folder.size()] == '/');
}

std::string parent_of(const std::string& resolved) {
  const auto slash = resolved.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : resolved.substr(0, slash);
}

std::string joined(const std::string& folder, std::string_view name) {
  return (folder == "/" ? "" : folder) + "/" + std::string(name);
}

std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> parts;
  for (std::size_t start = 0; start <= path.size();) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

}  // namespace

/// Where `path` (absolute) ends, links followed component by component on answering file
/// systems: the label of the fenced one it reaches, "" when it reaches none, and the resolved
/// path when it does not reach one.
struct DeadMounts::Walk {
  std::string label;
  std::string resolved = "/";
};

std::string DeadMounts::label_of_mount(const std::string& resolved) const {
  const int holding = mount_holding(table_, resolved);
  return holding < 0 ? "" : labels_[static_cast<std::size_t>(holding)];
}

DeadMounts::Walk DeadMounts::walk(std::string_view path) const {
  Walk at;
  std::vector<std::string> rest = components(path);
  std::reverse(rest.begin(), rest.end());
  for (int links = 0; !rest.empty();) {
    const std::string name = std::move(rest.back());
    rest.pop_back();
    if (name == "..") {
      at.resolved = parent_of(at.resolved);
      continue;
    }
    const std::string next = joined(at.resolved, name);
    // The mount is asked for before the entry: a stat of a dead mount's folder never returns.
    if (at.label = label_of_mount(next); !at.label.empty()) return at;
    struct stat info {};
    if (::lstat(next.c_str(), &info) != 0) return {.label = "", .resolved = next};
    if (!S_ISLNK(info.st_mode)) {
      at.resolved = next;
      continue;
    }
    std::string target(static_cast<std::size_t>(info.st_size) + 1, '\0');
    const ssize_t length = ::readlink(next.c_str(), target.data(), target.size());
    if (length <= 0 || ++links > kLinkLimit) return {.label = "", .resolved = next};
    target.resize(static_cast<std::size_t>(length));
    std::vector<std::string> more = components(target);
    rest.insert(rest.end(), more.rbegin(), more.rend());
    if (target.starts_with('/')) at.resolved = "/";
  }
  return at;
}

std::optional<std::string> DeadMounts::fenced_by_text(std::string_view path) const {
  for (const auto& [folder, label] : folders_) {
    if (lies_in(folder, path)) return label;
  }
  return std::nullopt;
}

/// Every mount of a dead file system, and every mount on or inside a dead mount's folder, is
/// dead too; marked with the label of the one it depends on.
void DeadMounts::spread_death() {
  std::vector<MountEntry>& table = table_;
  std::vector<std::string>& labels = labels_;
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t dead = 0; dead < table.size(); ++dead) {
      if (labels[dead].empty()) continue;
      for (std::size_t other = 0; other < table.size(); ++other) {
        const bool same_file_system =
            table[other].major == table[dead].major && table[other].minor == table[dead].minor;
        if (!labels[other].empty() ||
            !(same_file_system || lies_in(table[dead].mount_point, table[other].mount_point))) {
          continue;
        }
        labels[other] = labels[dead];
        changed = true;
      }
    }
  }
}

/// The table as it is now, each mount found dead before marked again.
void DeadMounts::read_table_again() {
  table_ = read_mount_table();
  labels_.assign(table_.size(), "");
  for (std::size_t index = 0; index < table_.size(); ++index) {
    const MountEntry& mount = table_[index];
    for (const DeadMount& dead : dead_) {
      if (dead.mount.mount_point == mount.mount_point && dead.mount.major == mount.major &&
          dead.mount.minor == mount.minor) {
        labels_[index] = dead.label;
      }
    }
  }
}

void DeadMounts::remember_dead() {
  dead_.clear();
  for (std::size_t index = 0; index < table_.size(); ++index) {
    if (!labels_[index].empty()) dead_.push_back({table_[index], labels_[index]});
  }
}

void DeadMounts::fence_off(std::string_view folder, const std::string& label) {
  std::string written(folder);
  while (written.size() > 1 && written.ends_with('/')) written.pop_back();
  if (written.empty()) return;
  read_table_again();
  any_ = true;
  verdicts_.clear();
  // The folders above are on answering file systems, or fenced already; the folder itself is
  // never touched, and named by its place in its resolved parent.
  const std::vector<std::string> parts = components(written);
  const std::string name = parts.empty() ? "" : parts.back();
  const Walk above = walk(written.substr(0, written.find_last_of('/') + 1));
  if (!above.label.empty()) return;
  const std::string place = name.empty()   ? above.resolved
                            : name == ".." ? parent_of(above.resolved)
                                           : joined(above.resolved, name);
  const int holding = mount_holding(table_, place);
  if (holding < 0 || table_[static_cast<std::size_t>(holding)].mount_point == "/") {
    folders_.emplace_back(written, label);
    return;
  }
  labels_[static_cast<std::size_t>(holding)] = label;
  spread_death();
  remember_dead();
}

std::optional<std::string> DeadMounts::fenced_by(std::string_view path) const {
  if (!any_) return std::nullopt;
  if (auto label = fenced_by_text(path)) return label;
  if (!path.starts_with('/')) return std::nullopt;
  const bool plain = path.find("..") == std::string_view::npos;
  if (plain) {
    if (auto known = verdicts_.find(path); known != verdicts_.end()) {
      return known->second.empty() ? std::nullopt : std::optional(known->second);
    }
  }
  const std::string label = walk(path).label;
  if (plain) verdicts_.emplace(std::string(path), label);
  return label.empty() ? std::nullopt : std::optional(label);
}

}  // namespace tarnwick::core
