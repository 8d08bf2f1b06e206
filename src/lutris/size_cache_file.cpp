#include "lutris/size_cache_file.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <system_error>
#include <vector>

#include "core/file_io.h"
#include "core/json_parse.h"
#include "core/locations.h"
#include "core/paths.h"

namespace tarnwick::lutris {
namespace {

using Json = nlohmann::json;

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
  auto value = core::parse_json(text);
  if (!value) return std::nullopt;
  RepeatedNameWatch watch;
  if (!Json::sax_parse(text, &watch) || watch.repeated()) return std::nullopt;
  return std::move(*value);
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

/// `text` as a JSON string, escaped as everywhere else (invalid UTF-8 becomes U+FFFD).
void append_string(std::string& out, const std::string& text) {
  out += Json(text).dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

/// An object of `items` at two levels of two-space indent, each member's value written by
/// `append_value` after its name; "{}" when empty.
template <typename Items, typename AppendValue>
void append_object(std::string& out, const Items& items, const AppendValue& append_value) {
  if (items.empty()) {
    out += "{}";
    return;
  }
  out += '{';
  const char* separator = "\n    ";
  for (const auto& [name, value] : items) {
    out += separator;
    append_string(out, name);
    out += ": ";
    append_value(out, value);
    separator = ",\n    ";
  }
  out += "\n  }";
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
  // Written directly: a document tree for every entry costs more than the rest of a refresh's
  // bookkeeping. The layout is a two-space indented dump's.
  std::string text = "{\n  \"version\": " + std::to_string(cache.version) + ",\n  \"entries\": ";
  text.reserve(cache.entries.size() * 160);
  append_object(text, cache.entries, [](std::string& out, const CacheEntry& entry) {
    out += "{\n      \"stamp\": ";
    append_string(out, entry.stamp);
    out += ",\n      \"bytes\": " + std::to_string(entry.bytes);
    out += ",\n      \"measured_at\": " + std::to_string(entry.measured_at) + "\n    }";
  });
  text += ",\n  \"pending\": ";
  append_object(text, cache.pending,
                [](std::string& out, std::uint64_t count) { out += std::to_string(count); });
  text += "\n}";
  return text;
}

Cache load_cache() {
  auto text = core::read_text_limited(cache_file_path(), core::kFileReadLimit);
  if (!text) return {};
  return parse_cache(*text).value_or(Cache{});
}

core::Result<void> save_cache(const Cache& cache) {
  std::error_code error;
  std::filesystem::create_directories(core::size_cache_dir(), error);
  if (error) return core::fail(error.message());
  return core::replace_file(cache_file_path(), cache_file_text(cache));
}

}  // namespace tarnwick::lutris
