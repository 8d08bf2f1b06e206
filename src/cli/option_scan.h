#pragma once
// Option words of `migrate` and `remove`: value options and flags, scanned once left to right.

#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace tarnwick::cli {

struct ScannedOptions {
  std::map<std::string, std::string, std::less<>> values;
  std::set<std::string, std::less<>> flags;

  const std::string* value(std::string_view option) const;
  bool has_flag(std::string_view flag) const { return flags.contains(flag); }
};

/// A value option takes the next word whatever it is (also one starting with "--"); a later
/// occurrence replaces the value, and one that ends the list unsets it. A flag is set by a
/// word equal to it that is not an option's value. Other words are ignored.
ScannedOptions scan_options(std::span<const std::string> words,
                            std::initializer_list<std::string_view> value_options,
                            std::initializer_list<std::string_view> flag_options = {});

}  // namespace tarnwick::cli
