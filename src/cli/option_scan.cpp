/*
 * Scans command words once, left to right, into a map of option values and a set of flags, and
 * looks up the values scanned.
 */
#include "cli/option_scan.h"

#include <algorithm>

namespace tarnwick::cli {

// Returns a pointer into values, valid while this object lives. It is null when the option was
// never given or was unset.
const std::string* ScannedOptions::value(std::string_view option) const {
  auto found = values.find(option);
  return found == values.end() ? nullptr : &found->second;
}

ScannedOptions scan_options(std::span<const std::string> words,
                            std::initializer_list<std::string_view> value_options,
                            std::initializer_list<std::string_view> flag_options) {
  ScannedOptions scanned;
  for (std::size_t index = 0; index < words.size(); ++index) {
    const std::string& word = words[index];
    if (std::ranges::find(value_options, word) != value_options.end()) {
      // The pre-increment consumes the value word, so it is never tested as an option or a flag.
      // For example, "--slug --execute" sets the slug to "--execute" and sets no flag.
      if (index + 1 < words.size()) {
        scanned.values.insert_or_assign(word, words[++index]);
      } else {
        // A value option that ends the list erases any value given earlier.
        scanned.values.erase(word);
      }
    } else if (std::ranges::find(flag_options, word) != flag_options.end()) {
      // flags is a set, so a repeated flag counts once.
      scanned.flags.insert(word);
    }
  }
  return scanned;
}

}  // namespace tarnwick::cli
