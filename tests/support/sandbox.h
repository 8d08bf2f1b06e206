#pragma once
// A throw-away world for one end-to-end test: its own folders, an exact environment, stand-in
// tools that record how they were called, and a way to run the program inside it all.

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace tarnwick::testing {

/// One argument vector, without the program name.
using Argv = std::vector<std::string>;

/// The start of a du stand-in's bash body: sets the positional parameters to the folders the
/// program handed it on its input (it reads them all first).
inline constexpr std::string_view kDuFoldersFromInput =
    "mapfile -d '' -t folders; set -- \"${folders[@]}\"\n";

/// How one run of a program inside the sandbox ended. A run ended by a signal has already
/// been reported as a test failure and carries 128 + the signal number as its exit code.
struct RunResult {
  int exit_code = 0;
  std::string out;
  std::string err;

  /// Each standard output line parsed as JSON. A line that is not JSON, or output that does not
  /// end with a newline, is reported as a test failure (the line is left out of the result).
  std::vector<nlohmann::json> lines() const;

  /// Standard error split into lines without their "\n"; an unterminated last line is kept.
  std::vector<std::string> err_lines() const;
};

/// Layout under root(): home/ (HOME), config/ (XDG_CONFIG_HOME), data/ (XDG_DATA_HOME) and
/// bin/ (stand-in tools, first on PATH). Everything under root() is removed on destruction.
/// Setup failures (a file that cannot be written, ...) throw, so the test stops right there.
class Sandbox {
 public:
  Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  const std::filesystem::path& root() const { return root_.path(); }
  std::filesystem::path home() const { return root() / "home"; }
  std::filesystem::path config_dir() const { return root() / "config"; }
  std::filesystem::path data_dir() const { return root() / "data"; }
  std::filesystem::path bin_dir() const { return root() / "bin"; }

  /// The whole environment a run gets; nothing of the test process's own is inherited.
  /// Starts as HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, LANG=C.UTF-8 and
  /// PATH = "<bin_dir>:" + the test process's PATH.
  const std::map<std::string, std::string>& env() const { return env_; }
  void set_env(const std::string& name, const std::string& value);
  void unset_env(const std::string& name);

  /// Writes the file, making its parent folders; a relative path is taken from root().
  /// Returns the absolute path written.
  std::filesystem::path write_file(const std::filesystem::path& path, std::string_view contents);

  /// bin/<name>: records its arguments, prints the texts exactly and exits with `exit_code`.
  void stand_in(const std::string& name, std::string_view stdout_text, int exit_code = 0,
                std::string_view stderr_text = "");

  /// bin/<name>: records its arguments, then runs `bash_body` with them as "$@". Stand-ins use
  /// bash built-ins only, so they work even when a test narrows PATH to bin_dir().
  void stand_in_script(const std::string& name, std::string_view bash_body);

  /// Every recorded call of the stand-in, in the order the calls started.
  std::vector<Argv> calls(const std::string& name) const;

  /// Words put before every run's command line, such as PrivateSystem::launcher(); the run's
  /// own environment and working folder apply to what follows them.
  void set_launcher(Argv words) { launcher_ = std::move(words); }

  /// The program run() starts, the build's own by default: a copy elsewhere when the run's
  /// user cannot reach the build folder, or must not be able to change the program.
  void set_program(std::filesystem::path program) { program_ = std::move(program); }

  /// Runs the program under test with `args`, `stdin_text` as standard input, env() as the
  /// whole environment and root() as the working folder. When the test process has
  /// TARNWICK_OUTPUT_LINES set (ctest sets it), every standard output line is appended to that
  /// file as {"args": [...], "exit": status, "line": "<the line>"}, for the check of the output
  /// against docs/schema.
  RunResult run(const Argv& args, std::string_view stdin_text = "");

  /// Like run() but nothing is collected: for the usage and version texts, which are no JSON.
  RunResult run_for_text(const Argv& args, std::string_view stdin_text = "");

  /// Runs the program as run() does and returns its single JSON line, reporting a test failure
  /// unless it exited 0 with nothing on standard error and exactly one line of output.
  nlohmann::json run_json(const Argv& args, std::string_view stdin_text = "");

  /// Like run(), for any program (a path, or a name looked up through env()'s PATH).
  RunResult run_program(const std::string& program, const Argv& args,
                        std::string_view stdin_text = "");

  /// The whole argument vector run_program() starts: launcher, environment, program, `args`.
  Argv command_line(const std::string& program, const Argv& args) const;

 private:
  std::filesystem::path calls_dir(const std::string& name) const;

  TempFolder root_{"tarnwick-sandbox-"};
  std::map<std::string, std::string> env_;
  Argv launcher_;
  std::filesystem::path program_ = TARNWICK_PROGRAM;
};

/// Makes each volume's root folder and saves the volumes, in order, as local ones with the
/// given ids; the `volumes save` run.
RunResult save_local_volumes(
    Sandbox& sandbox, const std::vector<std::pair<std::string, std::filesystem::path>>& volumes);

}  // namespace tarnwick::testing
