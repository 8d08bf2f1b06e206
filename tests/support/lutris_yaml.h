#pragma once
// Game files made and read by Lutris's own YAML library (python3-yaml, called as Lutris calls
// it), so that tests meet the files Lutris really writes. Failures throw std::runtime_error.

#include <filesystem>

#include <nlohmann/json.hpp>

namespace tarnwick::testing {

/// Writes `config` to `file` as Lutris writes a game file.
void write_lutris_yaml(const nlohmann::json& config, const std::filesystem::path& file);

/// What Lutris reads from the game file `file`.
nlohmann::json read_lutris_yaml(const std::filesystem::path& file);

/// A game file's configuration as Lutris's installer leaves it: `exe` and `prefix` in the
/// game section, beside the system and runner sections.
nlohmann::json lutris_game_config(const std::string& exe, const std::string& prefix);

}  // namespace tarnwick::testing
