/*
 * Runs findmnt for each mount's target, type and source and flattens its JSON tree into one list.
 * Each object comes before its "children", so nested mounts follow their parents. Text that is not
 * valid UTF-8, is blank, or is not an object holding "filesystems" yields an empty list.
 */
#include "storage/mounted_filesystems.h"

#include <algorithm>
#include <array>

#include "core/json_parse.h"
#include "core/process.h"
#include "core/text.h"

namespace tarnwick::storage {
namespace {

using core::Json;

void flatten_into(const Json& value, std::vector<Json>& out) {
  // A non-object entry is dropped with its subtree, and a "children" member that is not an array
  // ends the descent.
  if (!value.is_object()) return;
  out.push_back(value);
  auto children = value.find("children");
  if (children == value.end() || !children->is_array()) return;
  for (const Json& child : *children) flatten_into(child, out);
}

}  // namespace

std::vector<Json> parse_filesystems(std::string_view findmnt_output) {
  if (!core::is_valid_utf8(findmnt_output) || core::is_blank(findmnt_output)) return {};
  const auto document = core::parse_json(findmnt_output);
  if (!document || !document->is_object()) return {};
  auto top = document->find("filesystems");
  if (top == document->end()) return {};

  std::vector<Json> filesystems;
  if (top->is_array()) {
    for (const Json& element : *top) flatten_into(element, filesystems);
  } else {
    flatten_into(*top, filesystems);
  }
  return filesystems;
}

std::vector<Json> list_filesystems() {
  auto result = core::run_captured({"findmnt", "-J", "-o", "TARGET,FSTYPE,SOURCE"});
  if (!result || !result->succeeded()) return {};
  return parse_filesystems(result->out);
}

bool is_pseudo_filesystem(std::string_view fstype) {
  static constexpr std::array<std::string_view, 12> kPseudoTypes = {
      "proc",    "nfsd",    "tmpfs",    "sysfs",    "cgroup",     "autofs",
      "cgroup2", "overlay", "devtmpfs", "squashfs", "rpc_pipefs", "fuse.portal"};
  // The lookup uses the lower-cased type, so "TMPFS" counts as pseudo too.
  std::string lowered = core::to_lower(fstype);
  return std::ranges::find(kPseudoTypes, lowered) != kPseudoTypes.end();
}

}  // namespace tarnwick::storage
