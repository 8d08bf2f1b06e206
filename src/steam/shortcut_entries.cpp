#include "steam/shortcut_entries.h"

#include <algorithm>

#include "core/text.h"

namespace tarnwick::steam {
namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_ascii_case(std::string_view text, std::string_view lower) {
  return std::ranges::equal(text, lower, {}, ascii_lower);
}

/// The first item whose key is `lower_key` in any ASCII case, or the map's end.
template <class Map>
auto first_named(Map& map, std::string_view lower_key) {
  return std::ranges::find_if(map, [&](const VdfItem& item) {
    return equals_ignoring_ascii_case(item.key.text, lower_key);
  });
}

/// The entries of the first root item keyed "shortcuts" in any case; later items of that name
/// do not count, even when the first one holds no map.
template <class Map>
auto* shortcut_entries(Map& root) {
  auto item = first_named(root, "shortcuts");
  return item == root.end() ? nullptr : std::get_if<VdfMap>(&item->value);
}

/// The value of the entry's first field named `lower_key`, when the entry is a map that has one.
const VdfValue* field(const VdfValue& entry, std::string_view lower_key) {
  const auto* fields = std::get_if<VdfMap>(&entry);
  if (fields == nullptr) return nullptr;
  auto item = first_named(*fields, lower_key);
  return item == fields->end() ? nullptr : &item->value;
}

std::string launch_options(const VdfValue& entry) {
  const VdfValue* value = field(entry, "launchoptions");
  const auto* text = value ? std::get_if<VdfText>(value) : nullptr;
  return text ? text->text : std::string();
}

bool starts_game(std::string_view options, std::string_view expected) {
  return options == expected || (options.size() > expected.size() &&
                                 options.starts_with(expected) && options[expected.size()] == ' ');
}

std::optional<std::uint32_t> app_id_of(const VdfValue& entry) {
  const VdfValue* value = field(entry, "appid");
  if (value == nullptr) return std::nullopt;
  if (const auto* number = std::get_if<std::int32_t>(value)) {
    return static_cast<std::uint32_t>(*number);
  }
  if (const auto* pointer = std::get_if<VdfPointer>(value)) return pointer->value;
  if (const auto* color = std::get_if<VdfColor>(value)) return color->value;
  return std::nullopt;
}

}  // namespace

std::optional<ShortcutMatch> find_lutris_shortcut(const VdfMap& root, std::string_view game_id) {
  const VdfMap* entries = shortcut_entries(root);
  if (entries == nullptr) return std::nullopt;
  const std::string expected = "lutris:rungameid/" + std::string(game_id);
  for (const VdfItem& entry : *entries) {
    if (starts_game(core::trim(launch_options(entry.value)), expected)) {
      return ShortcutMatch{entry.key.text, app_id_of(entry.value)};
    }
  }
  return std::nullopt;
}

bool remove_shortcut_entry(VdfMap& root, std::string_view key) {
  VdfMap* entries = shortcut_entries(root);
  if (entries == nullptr) return false;
  auto entry =
      std::ranges::find_if(*entries, [&](const VdfItem& item) { return item.key.text == key; });
  if (entry == entries->end()) return false;
  entries->erase(entry);
  for (std::size_t index = 0; index < entries->size(); ++index) {
    (*entries)[index].key = VdfText{std::to_string(index), false};
  }
  return true;
}

}  // namespace tarnwick::steam
