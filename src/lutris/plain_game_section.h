#pragma once
// The quick reading of a game file in the plain shape Lutris writes for most games, where its
// lines say what YAML would: listing thousands of games need not run a YAML parser on each.

#include <optional>
#include <string>
#include <string_view>

namespace tarnwick::lutris {

struct PlainGameSection {
  std::string exe;
  std::string prefix;
};

/// `exe` and `prefix` of a text that starts with a top-level `game:` section whose direct keys
/// include `exe` and `prefix` once each, with plain one-line values that begin with "/", and
/// whose lines give nothing else a reader could take for them (no other `game` section, no
/// value running across lines into the section, no earlier indented `exe:` or `prefix:` line).
/// Such a text means these values both to a YAML reader and, should a later line be no YAML,
/// to the line reading that then applies. Nothing for any other text: it must be parsed.
std::optional<PlainGameSection> read_plain_game_section(std::string_view text);

}  // namespace tarnwick::lutris
