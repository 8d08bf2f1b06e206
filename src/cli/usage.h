#pragma once
// The texts a person asks for: the usage of every command or of one, and the version.

#include <optional>
#include <span>
#include <string>

namespace tarnwick::cli {

/// The text for `--help`, `-h` or `help` (every command), for `<command> --help` (that
/// command), or for `--version` ("tarnwick-storage <version>"); nothing for any other command
/// line, which then runs or fails as usual. Words after these are ignored.
std::optional<std::string> help_or_version_text(std::span<const std::string> args);

}  // namespace tarnwick::cli
