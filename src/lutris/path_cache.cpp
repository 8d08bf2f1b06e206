#include "lutris/path_cache.h"

#include <functional>
#include <optional>

#include "core/file_io.h"
#include "core/json_parse.h"
#include "core/paths.h"
#include "storage/storage_roots.h"

namespace tarnwick::lutris {
namespace {

using core::OrderedJson;

/// Python's json.dump(..., indent=2): two-space indentation, every character outside ASCII
/// escaped, no line break at the end.
std::string as_lutris_writes(const OrderedJson& cache) { return cache.dump(2, ' ', true); }

/// Applies `change` to the cache's object and writes it back when it says it changed it.
core::Result<void> edit_cache(const std::string& cache,
                              const std::function<bool(OrderedJson&)>& change) {
  if (!core::entry_exists(cache)) return {};
  auto text = core::read_text_limited(cache, core::kFileReadLimit);
  if (!text) return std::unexpected(text.error().prefixed("read " + cache + ": "));
  auto document = core::parse_ordered_json(*text);
  // Lutris reads such a file as no cache at all; it is its to mend.
  if (!document || !document->is_object()) return {};
  if (!change(*document)) return {};
  if (auto written = core::replace_file(cache, as_lutris_writes(*document)); !written) {
    return std::unexpected(written.error().prefixed("write " + cache + ": "));
  }
  return {};
}

}  // namespace

core::Result<void> move_path_cache_entries(const std::string& cache, std::string_view old_folder,
                                           std::string_view new_folder) {
  return edit_cache(cache, [&](OrderedJson& entries) {
    bool changed = false;
    for (OrderedJson& path : entries) {
      if (!path.is_string()) continue;
      if (auto moved = storage::rebase_path(path.get<std::string>(), old_folder, new_folder)) {
        path = std::move(*moved);
        changed = true;
      }
    }
    return changed;
  });
}

core::Result<void> forget_path_cache_entry(const std::string& cache, std::int64_t id) {
  return edit_cache(cache,
                    [&](OrderedJson& entries) { return entries.erase(std::to_string(id)) > 0; });
}

}  // namespace tarnwick::lutris
