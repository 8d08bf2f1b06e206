#include "lutris/size_cache_file.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <vector>

#include "core/file_io.h"
#include "core/locations.h"
#include "core/paths.h"

namespace tarnwick::lutris {
namespace {

using Json = nlohmann::json;
// The file keeps its own member order rather than the sorted order of every other output.
using OrderedJson = nlohmann::ordered_json;

constexpr std::string_view kFileName = "game-sizes.json";

/// A SAX reader that builds nothing and only notes whether an object names a member twice.
/// (Watching through the parser's callback instead costs a pass over the whole enclosing object
/// after each inner one: quadratic in the number of entries.)
class RepeatedNameWatch {
 public:
  bool repeated() const { return repeated_; }

  bool start_object(std::size_t /*size*/) {
    open_objects_.emplace_back();
    return true;
  }
  bool key(Json::string_t& name) {
    repeated_ = repeated_ || !open_objects_.back().insert(name).second;
    return !repeated_;
  }
  bool end_object() {
    open_objects_.pop_back();
    return true;
  }
  bool null() { return true; }
  bool boolean(bool /*value*/) { return true; }
  bool number_integer(Json::number_integer_t /*value*/) { return true; }
  bool number_unsigned(Json::number_unsigned_t /*value*/) { return true; }
  bool number_float(Json::number_float_t /*value*/, const Json::string_t& /*text*/) { return true; }
  bool string(Json::string_t& /*value*/) { return true; }
  bool binary(Json::binary_t& /*value*/) { return true; }
  bool start_array(std::size_t /*size*/) { return true; }
  bool end_array() { return true; }
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/,
                   const Json::exception& /*error*/) {
    return false;
  }

 private:
  std::vector<std::set<std::string>> open_objects_;
  bool repeated_ = false;
};

/// The text as one JSON value, or nothing when it is not one or repeats a member name in an
/// object: the parser alone would silently keep the last of the two.
std::optional<Json> parse_without_repeated_names(std::string_view text) {
  RepeatedNameWatch watch;
  if (!Json::sax_parse(text, &watch) || watch.repeated()) return std::nullopt;
  Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

const Json* member(const Json& object, const char* name) {
  auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::uint64_t> unsigned_member(const Json& object, const char* name) {
  const Json* value = member(object, name);
  if (value == nullptr || !value->is_number_unsigned()) return std::nullopt;
  return value->get<std::uint64_t>();
}

std::optional<CacheEntry> entry_of(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const Json* stamp = member(value, "stamp");
  auto bytes = unsigned_member(value, "bytes");
  auto measured_at = unsigned_member(value, "measured_at");
  if (stamp == nullptr || !stamp->is_string() || !bytes || !measured_at) return std::nullopt;
  return CacheEntry{
      .stamp = stamp->get<std::string>(), .bytes = *bytes, .measured_at = *measured_at};
}

std::optional<std::map<std::string, CacheEntry>> entries_of(const Json* value) {
  if (value == nullptr || !value->is_object()) return std::nullopt;
  std::map<std::string, CacheEntry> entries;
  for (const auto& [path, raw] : value->items()) {
    auto entry = entry_of(raw);
    if (!entry) return std::nullopt;
    entries.emplace(path, std::move(*entry));
  }
  return entries;
}

/// An absent `pending` is empty; a present one must hold only unsigned counts.
std::optional<std::map<std::string, std::uint64_t>> pending_of(const Json* value) {
  std::map<std::string, std::uint64_t> pending;
  if (value == nullptr) return pending;
  if (!value->is_object()) return std::nullopt;
  for (const auto& [scope, count] : value->items()) {
    if (!count.is_number_unsigned()) return std::nullopt;
    pending.emplace(scope, count.get<std::uint64_t>());
  }
  return pending;
}

/// Appended member by member: one goes out per folder, and a braced list costs a copy of
/// every value and a look at each pair.
OrderedJson to_ordered_json(const CacheEntry& entry) {
  OrderedJson object = OrderedJson::object();
  auto& members = object.get_ref<OrderedJson::object_t&>();
  members.reserve(3);
  members.emplace_back("stamp", entry.stamp);
  members.emplace_back("bytes", entry.bytes);
  members.emplace_back("measured_at", entry.measured_at);
  return object;
}

}  // namespace

std::string cache_file_path() { return core::join_path(core::size_cache_dir(), kFileName); }

std::optional<Cache> parse_cache(std::string_view text) {
  auto document = parse_without_repeated_names(text);
  if (!document || !document->is_object()) return std::nullopt;
  auto version = unsigned_member(*document, "version");
  if (version != kCacheVersion) return std::nullopt;
  auto entries = entries_of(member(*document, "entries"));
  auto pending = pending_of(member(*document, "pending"));
  if (!entries || !pending) return std::nullopt;
  return Cache{
      .version = kCacheVersion, .entries = std::move(*entries), .pending = std::move(*pending)};
}

std::string cache_file_text(const Cache& cache) {
  // Appended as they come: the paths are distinct already, and the ordered object's own
  // insertion looks through every member before it.
  OrderedJson entries = OrderedJson::object();
  auto& members = entries.get_ref<OrderedJson::object_t&>();
  for (const auto& [path, entry] : cache.entries) members.emplace_back(path, to_ordered_json(entry));
  OrderedJson pending = OrderedJson::object();
  for (const auto& [scope, count] : cache.pending) pending[scope] = count;
  OrderedJson document = OrderedJson::object();
  document["version"] = cache.version;
  document["entries"] = std::move(entries);
  document["pending"] = std::move(pending);
  return document.dump(2, ' ', /*ensure_ascii=*/false, OrderedJson::error_handler_t::replace);
}

Cache load_cache() {
  auto text = core::read_text_limited(cache_file_path(), core::kFileReadLimit);
  if (!text) return {};
  return parse_cache(*text).value_or(Cache{});
}

std::expected<void, std::string> save_cache(const Cache& cache) {
  std::error_code error;
  std::filesystem::create_directories(core::size_cache_dir(), error);
  if (error) return std::unexpected(error.message());
  return core::replace_file(cache_file_path(), cache_file_text(cache));
}

}  // namespace tarnwick::lutris
