/*
 * Turns lsblk's JSON device tree into the list of partitions and logical volumes worth offering
 * for storage. parse_disks first checks that the text is valid UTF-8 JSON with a blockdevices
 * array. It then flattens the tree depth-first, and each node inherits transport, model and the
 * hotplug and removable flags from its ancestors. Only part and lvm nodes that pass is_offered are
 * kept, and mounted ones are checked against the permanent mount targets, with `dead` passed on so
 * a stalled share is not looked at. probe_disks runs lsblk with the matching column list and
 * returns nothing on any failure.
 */
#include "storage/disk_probe.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/decimal.h"
#include "core/json_members.h"
#include "core/json_parse.h"
#include "core/paths.h"
#include "core/process.h"
#include "core/text.h"
#include "storage/permanent_mounts.h"

namespace tarnwick::storage {
namespace {

using core::Json;

// has_excluded_fstype lowers the reported type before searching, so these entries must stay lower
// case to match an upper-case report.
constexpr std::array<std::string_view, 5> kExcludedFstypes = {"swap", "crypto_luks", "lvm2_member",
                                                              "squashfs", "iso9660"};
// Matched exactly, except that any mount point starting with /usr is also excluded, as a byte
// prefix.
constexpr std::array<std::string_view, 7> kSystemMountPoints = {
    "/", "/boot", "/boot/efi", "/home", "/var", "/usr", "/sysroot"};
// Matched as byte prefixes with no separator needed, so /mnt2/games counts as lying under /mnt.
constexpr std::array<std::string_view, 4> kDataMountRoots = {"/mnt", "/var/mnt", "/run/media",
                                                             "/media"};

/// What a device reports for itself or, when it is silent, takes from its parent. lsblk gives
/// transport and model only for whole disks, so partitions and volumes need their ancestry.
struct Lineage {
  std::optional<std::string> tran;
  std::optional<std::string> model;
  bool hotplug = false;
  bool removable = false;
};

/// One node of lsblk's device tree (owned by the parsed document) with its resolved lineage.
struct FlatDevice {
  // Points into the parsed document, so the document must outlive the flattened list; parse_disks
  // keeps both in one scope.
  const Json* node;
  Lineage lineage;
};

/// The device's own text, trimmed, unless it is absent or blank.
std::optional<std::string> own_or_inherited(const Json& node, const char* key,
                                            const std::optional<std::string>& inherited) {
  auto member = node.find(key);
  if (member == node.end() || !member->is_string()) return inherited;
  std::string own = core::trim(member->get_ref<const std::string&>());
  // A whitespace-only value such as a model of "  " falls back to the parent's, as does a missing
  // or non-string one.
  return own.empty() ? inherited : std::optional(std::move(own));
}

/// Older lsblk versions print flags as "0"/"1" strings; only a JSON true counts.
bool is_true(const Json& node, const char* key) {
  auto member = node.find(key);
  return member != node.end() && member->is_boolean() && member->get<bool>();
}

// Flags combine by OR: an own false never clears a parent's true, so a partition of a disk with rm
// true stays removable.
Lineage resolve_lineage(const Json& node, const Lineage& parent) {
  return {.tran = own_or_inherited(node, "tran", parent.tran),
          .model = own_or_inherited(node, "model", parent.model),
          .hotplug = is_true(node, "hotplug") || parent.hotplug,
          .removable = is_true(node, "rm") || parent.removable};
}

/// Depth-first, parents before children; non-objects are dropped with everything beneath them.
void flatten_into(const Json& node, const Lineage& parent, std::vector<FlatDevice>& out) {
  if (!node.is_object()) return;
  Lineage lineage = resolve_lineage(node, parent);
  // Pushed before recursing, so the list keeps tree order, which is the order parse_disks returns
  // disks in.
  out.push_back({.node = &node, .lineage = lineage});
  auto children = node.find("children");
  if (children == node.end() || !children->is_array()) return;
  // Children inherit this node's resolved lineage, so a transport found two levels up still
  // reaches a grandchild such as a logical volume inside an encrypted container.
  for (const Json& child : *children) flatten_into(child, lineage, out);
}

/// lsblk -b prints a number, older versions a string of digits.
std::optional<std::int64_t> size_in_bytes(const Json& node) {
  auto size = node.find("size");
  if (size == node.end()) return std::nullopt;
  if (size->is_number_unsigned()) {
    auto value = size->get<std::uint64_t>();
    // A value above INT64_MAX, e.g. 9223372036854775808, gives no size rather than wrapping to a
    // negative number.
    if (!std::in_range<std::int64_t>(value)) return std::nullopt;
    return static_cast<std::int64_t>(value);
  }
  if (size->is_number_integer()) return size->get<std::int64_t>();
  if (size->is_string()) return core::parse_signed_decimal(size->get_ref<const std::string&>());
  return std::nullopt;
}

bool is_partition_or_volume(const Json& node) {
  auto type = node.find("type");
  return type != node.end() && (*type == "part" || *type == "lvm");
}

DiskEntry describe(const FlatDevice& device) {
  const Json& node = *device.node;
  auto name = node.find("name");
  // A missing name becomes JSON null; a name that is not a string, such as 42, is kept as it is.
  return {.name = name == node.end() ? Json(nullptr) : *name,
          .size = size_in_bytes(node),
          .fstype = core::non_empty_string_member(node, "fstype"),
          .label = core::non_empty_string_member(node, "label"),
          .uuid = core::non_empty_string_member(node, "uuid"),
          .mountpoint = core::non_empty_string_member(node, "mountpoint"),
          .model = device.lineage.model,
          .tran = device.lineage.tran,
          .hotplug = device.lineage.hotplug,
          .removable = device.lineage.removable};
}

/// Swap, encryption and volume-group members, images.
bool has_excluded_fstype(const DiskEntry& disk) {
  return disk.fstype && std::ranges::find(kExcludedFstypes, core::to_lower(*disk.fstype)) !=
                            kExcludedFstypes.end();
}

bool is_mounted_at_system_folder(const DiskEntry& disk) {
  return disk.mountpoint &&
         (std::ranges::find(kSystemMountPoints, *disk.mountpoint) != kSystemMountPoints.end() ||
          disk.mountpoint->starts_with("/usr"));
}

bool is_removable_media(const DiskEntry& disk) {
  return disk.hotplug || disk.removable || disk.tran == "usb" || disk.tran == "mmc";
}

bool is_mounted_under_data_root(const DiskEntry& disk) {
  return disk.mountpoint && std::ranges::any_of(kDataMountRoots, [&](std::string_view root) {
           return disk.mountpoint->starts_with(root);
         });
}

/// Removable media are offered even unmounted, so a fresh card can be set up; an internal
/// partition only once somebody mounted it where data disks go.
bool is_offered(const DiskEntry& disk) {
  // Exclusions are checked first, so a removable stick holding swap or mounted at /home is still
  // dropped.
  if (has_excluded_fstype(disk) || is_mounted_at_system_folder(disk)) return false;
  return is_removable_media(disk) || is_mounted_under_data_root(disk);
}

}  // namespace

Json to_json(const DiskEntry& disk) {
  return Json{{"name", disk.name},
              {"size", core::optional_json(disk.size)},
              {"fstype", core::optional_json(disk.fstype)},
              {"label", core::optional_json(disk.label)},
              {"uuid", core::optional_json(disk.uuid)},
              {"mountpoint", core::optional_json(disk.mountpoint)},
              {"model", core::optional_json(disk.model)},
              {"tran", core::optional_json(disk.tran)},
              {"hotplug", disk.hotplug},
              {"removable", disk.removable},
              {"hasPermanentMount", disk.has_permanent_mount}};
}

std::vector<DiskEntry> parse_disks(std::string_view lsblk_output,
                                   const std::set<std::string>& permanent_targets,
                                   const core::DeadMounts& dead) {
  // Invalid UTF-8 or blank text gives an empty list before any parsing is tried.
  if (!core::is_valid_utf8(lsblk_output) || core::is_blank(lsblk_output)) return {};
  const auto document = core::parse_json(lsblk_output);
  if (!document || !document->is_object()) return {};
  auto devices = document->find("blockdevices");
  if (devices == document->end() || !devices->is_array()) return {};

  std::vector<FlatDevice> flat;
  // Each top-level device starts from an empty lineage, with no transport, no model and both flags
  // false.
  for (const Json& device : *devices) flatten_into(device, Lineage{}, flat);

  std::vector<DiskEntry> disks;
  for (const FlatDevice& device : flat) {
    // Whole disks are read only for what their children inherit; only part and lvm nodes can be
    // offered.
    if (!is_partition_or_volume(*device.node)) continue;
    DiskEntry disk = describe(device);
    if (!is_offered(disk)) continue;
    // The permanent-mount check runs only for mounted entries; unmounted removable media keep
    // false.
    if (disk.mountpoint) {
      disk.has_permanent_mount =
          is_permanent_mount_point(dead, *disk.mountpoint, permanent_targets);
    }
    disks.push_back(std::move(disk));
  }
  return disks;
}

std::vector<DiskEntry> probe_disks(const std::set<std::string>& permanent_targets,
                                   const core::DeadMounts& dead) {
  auto result =
      core::run_captured({"lsblk", "-J", "-b", "-o",
                          "NAME,SIZE,TYPE,FSTYPE,LABEL,UUID,MOUNTPOINT,TRAN,HOTPLUG,RM,MODEL"});
  // A missing lsblk and a run that does not succeed both give an empty list, with no error
  // reported.
  if (!result || !result->succeeded()) return {};
  return parse_disks(result->out, permanent_targets, dead);
}

}  // namespace tarnwick::storage
