/*
 * Writes and reads Lutris game files by running the Python helper script named by
 * TARNWICK_LUTRIS_YAML_PEER, passing JSON in and taking JSON back. run_peer starts the helper with
 * a subcommand and its arguments, then returns the helper's standard output. A helper that cannot
 * be started, or whose run does not succeed, becomes a std::runtime_error.
 */
#include "support/lutris_yaml.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "core/process.h"

namespace tarnwick::testing {
namespace {

std::string run_peer(const std::vector<std::string>& arguments) {
  // The helper runs as a script under python3, so python3 must be on the test process's PATH; the
  // caller's words follow the script path.
  std::vector<std::string> argv = {"python3", TARNWICK_LUTRIS_YAML_PEER};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  auto result = core::run_captured(argv);
  // A start failure (an error in the returned expected) and a failed run are told apart, so the
  // message shows which one happened.
  if (!result) throw std::runtime_error("cannot run the YAML peer: " + result.error().message());
  if (!result->succeeded()) {
    throw std::runtime_error("the YAML peer failed (scripts/install-deps installs python3-yaml): " +
                             result->err);
  }
  return result->out;
}

}  // namespace

void write_lutris_yaml(const nlohmann::json& config, const std::filesystem::path& file) {
  // The configuration goes to the helper as one compact JSON text argument, followed by the target
  // path.
  run_peer({"dump", config.dump(), file.string()});
}

nlohmann::json read_lutris_yaml(const std::filesystem::path& file) {
  // The helper's whole standard output must be one JSON document; anything else makes
  // nlohmann::json::parse throw.
  return nlohmann::json::parse(run_peer({"load", file.string()}));
}

nlohmann::json lutris_game_config(const std::string& exe, const std::string& prefix) {
  // Every value apart from `exe` and `prefix` is fixed, so two calls with the same arguments give
  // equal configurations.
  return {{"game", {{"exe", exe}, {"prefix", prefix}, {"args", ""}}},
          {"system", nlohmann::json::object()},
          {"wine", {{"version", "lutris-GE-Proton8-26-x86_64"}, {"dxvk", true}}},
          {"name", "A Game"},
          {"slug", "a-game"},
          {"year", 2015}};
}

}  // namespace tarnwick::testing
