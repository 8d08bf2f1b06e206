#include "support/sandbox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "core/process.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace tarnwick::testing {
namespace {

struct SplitText {
  std::vector<std::string> lines;  ///< every line, an unterminated last one included
  bool ends_with_newline = true;   ///< false when a last line lacks its "\n"
};

// Empty text gives no lines and keeps ends_with_newline true. "a\nb" gives ["a", "b"] with false;
// "a\n" gives ["a"] with true.
SplitText split_lines(std::string_view text) {
  SplitText split;
  while (!text.empty()) {
    const auto end = text.find('\n');
    split.lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) {
      split.ends_with_newline = false;
      break;
    }
    text.remove_prefix(end + 1);
  }
  return split;
}

// One shell word that stands for `text` unchanged.
std::string shell_quoted(std::string_view text) {
  std::string quoted = "'";
  // Each quote closes the quoting, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// One shell word that, used as a printf format, prints `text` byte for byte. Plain ASCII stays
// readable; every other byte (NUL included) becomes \xHH, which bash's printf decodes itself.
std::string printf_format_for(std::string_view text) {
  std::string format = "'";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // '%' and '\' are doubled so printf prints them as they are; e.g. "50%" becomes '50%%'.
    if (c == '%') {
      format += "%%";
    } else if (c == '\\') {
      format += "\\\\";
    } else if (c == '\n') {
      format += "\\n";
    } else if (byte >= 0x20 && byte < 0x7f && c != '\'') {
      format += c;
    } else {
      char escaped[5];
      // Five bytes hold the four characters of \xHH and the NUL; a tab becomes \x09.
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      format += escaped;
    }
  }
  return format + "'";
}

// Each call claims the lowest free record number with noclobber (an O_EXCL open), so calls that
// run at once never share a record and a later call always gets a higher number. Built-ins
// only: a test may leave nothing but bin/ on PATH.
std::string recording_prologue(const std::string& name, const fs::path& calls_dir) {
  // Under set -C the `: >file` redirection fails when the record exists, so the loop moves to the
  // next number. If it fails and the file is still missing, the folder itself is the problem and
  // the script exits 127. After set +C, `>|` writes each argument followed by a NUL. A call with
  // no arguments leaves an empty record.
  return "#!/bin/bash\n"
         "# Stand-in for " +
         name +
         ", made by the test sandbox.\n"
         "_stand_in_calls=" +
         shell_quoted(calls_dir.string()) + "\n" +
         R"(_stand_in_call=0
set -C
until { : >"$_stand_in_calls/$_stand_in_call"; } 2>/dev/null; do
  if [[ ! -e "$_stand_in_calls/$_stand_in_call" ]]; then
    printf 'stand-in cannot record its call in %s\n' "$_stand_in_calls" >&2
    exit 127
  fi
  _stand_in_call=$((_stand_in_call + 1))
done
set +C
if (($# > 0)); then printf '%s\0' "$@" >|"$_stand_in_calls/$_stand_in_call"; fi
)";
}

// A record holds each argument followed by a NUL, which no argument can contain.
Argv parse_call_record(std::string_view record) {
  Argv args;
  // An empty record, from a call with no arguments, gives an empty Argv. "a\0b\0" gives ["a",
  // "b"].
  while (!record.empty()) {
    const auto end = record.find('\0');
    args.emplace_back(record.substr(0, end));
    if (end == std::string_view::npos) {
      ADD_FAILURE() << "a stand-in call record ends without its NUL terminator";
      break;
    }
    record.remove_prefix(end + 1);
  }
  return args;
}

std::vector<std::pair<unsigned long, fs::path>> numbered_records(const fs::path& dir) {
  std::vector<std::pair<unsigned long, fs::path>> records;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const auto name = entry.path().filename().string();
    unsigned long number = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    // Only names that are entirely decimal digits count. "1x" is skipped, which makes the entry
    // list match records alone.
    if (error != std::errc() || end != name.data() + name.size()) continue;
    records.emplace_back(number, entry.path());
  }
  // The sort is by number, so record 10 comes after 9, not after 1 as a text sort would put it.
  std::ranges::sort(records);
  return records;
}

void check_variable_name(const std::string& name) {
  // Each variable is handed to env as name=value, so an empty name or one containing '=' would
  // split wrongly.
  if (name.empty() || name.find('=') != std::string::npos) {
    throw std::invalid_argument("not an environment variable name: " + name);
  }
}

// Tests run in parallel processes: the records of one run go out in a single O_APPEND write,
// so they never interleave with another run's.
void collect_output_lines(const Argv& args, const RunResult& result) {
  const char* collection = std::getenv("TARNWICK_OUTPUT_LINES");
  // Unset or empty means no collection, so the test run goes on.
  if (collection == nullptr || *collection == '\0') return;
  std::string records;
  for (const auto& line : split_lines(result.out).lines) {
    const nlohmann::json record{{"args", args}, {"exit", result.exit_code}, {"line", line}};
    // error_handler_t::replace keeps invalid UTF-8 in the program's output from throwing in dump;
    // bad bytes become U+FFFD.
    records += record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  }
  if (records.empty()) return;
  const int fd = ::open(collection, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  // A short write counts as a failure, just as a failed open does.
  const bool written = fd >= 0 && ::write(fd, records.data(), records.size()) ==
                                      static_cast<ssize_t>(records.size());
  if (fd >= 0) ::close(fd);
  if (!written) ADD_FAILURE() << "cannot append the output lines to " << collection;
}

}  // namespace

std::vector<nlohmann::json> RunResult::lines() const {
  const auto split = split_lines(out);
  if (!split.ends_with_newline) ADD_FAILURE() << "standard output does not end with a newline";
  std::vector<nlohmann::json> parsed;
  for (const auto& line : split.lines) {
    // With exceptions off, a non-JSON line comes back as a discarded value; it is reported, left
    // out, and parsing goes on.
    auto value = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
      ADD_FAILURE() << "standard output line is not JSON: " << line;
      continue;
    }
    parsed.push_back(std::move(value));
  }
  return parsed;
}

std::vector<std::string> RunResult::err_lines() const { return split_lines(err).lines; }

Sandbox::Sandbox() {
  // Only the four folders themselves are made here; the TempFolder has already created root().
  for (const auto& dir : {home(), config_dir(), data_dir(), bin_dir()}) fs::create_directory(dir);
  const char* path = std::getenv("PATH");
  env_ = {
      {"HOME", home().string()},
      {"XDG_CONFIG_HOME", config_dir().string()},
      {"XDG_DATA_HOME", data_dir().string()},
      {"PATH", bin_dir().string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")},
      {"LANG", "C.UTF-8"},
  };
}

void Sandbox::set_env(const std::string& name, const std::string& value) {
  check_variable_name(name);
  // Setting a name already present replaces its value.
  env_[name] = value;
}

void Sandbox::unset_env(const std::string& name) { env_.erase(name); }

fs::path Sandbox::write_file(const fs::path& path, std::string_view contents) {
  const fs::path absolute = root() / path;  // an absolute `path` replaces root() whole
  fs::create_directories(absolute.parent_path());
  std::ofstream file(absolute, std::ios::binary | std::ios::trunc);
  file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  // Closing first flushes the buffer, so a failed write shows up in the stream state checked next.
  file.close();
  if (!file) throw std::runtime_error("cannot write " + absolute.string());
  return absolute;
}

void Sandbox::stand_in(const std::string& name, std::string_view stdout_text, int exit_code,
                       std::string_view stderr_text) {
  // For stand_in("du", "4\t/x\n") the body is printf '4\x09/x\n', printf '' >&2, then exit 0.
  stand_in_script(name, "printf " + printf_format_for(stdout_text) + "\n" + "printf " +
                            printf_format_for(stderr_text) + " >&2\n" + "exit " +
                            std::to_string(exit_code) + "\n");
}

void Sandbox::stand_in_script(const std::string& name, std::string_view bash_body) {
  // The name becomes both a file in bin and a folder under .sandbox/calls, so a '/' would reach
  // other paths.
  if (name.empty() || name.find('/') != std::string::npos) {
    throw std::invalid_argument("not a tool name: " + name);
  }
  // The calls folder exists before the script does, so the prologue's missing-folder exit only
  // happens if a test removes it.
  fs::create_directories(calls_dir(name));
  const auto script =
      write_file(bin_dir() / name, recording_prologue(name, calls_dir(name)).append(bash_body));
  fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
}

std::vector<Argv> Sandbox::calls(const std::string& name) const {
  const auto dir = calls_dir(name);
  // A name that was never stood in gives no calls instead of an error.
  if (!fs::exists(dir)) return {};
  std::vector<Argv> calls;
  for (const auto& [number, record] : numbered_records(dir)) {
    calls.push_back(parse_call_record(read_file(record)));
  }
  return calls;
}

RunResult Sandbox::run(const Argv& args, std::string_view stdin_text) {
  RunResult result = run_for_text(args, stdin_text);
  collect_output_lines(args, result);
  return result;
}

RunResult Sandbox::run_for_text(const Argv& args, std::string_view stdin_text) {
  return run_program(program_.string(), args, stdin_text);
}

nlohmann::json Sandbox::run_json(const Argv& args, std::string_view stdin_text) {
  const RunResult result = run(args, stdin_text);
  // EXPECT lets the test go on; with no output lines the result is a null JSON value.
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  auto lines = result.lines();
  EXPECT_EQ(lines.size(), 1u) << result.out;
  return lines.empty() ? nlohmann::json() : lines.front();
}

// /usr/bin/env -i gives the child exactly env_ and --chdir its working folder, so the process
// code under test starts it like any other tool.
Argv Sandbox::command_line(const std::string& program, const Argv& args) const {
  Argv argv = launcher_;
  // env -i starts from an empty environment, so the child sees env_ alone, in the map's sorted
  // order.
  argv.insert(argv.end(), {"/usr/bin/env", "-i", "--chdir=" + root().string()});
  for (const auto& [name, value] : env_) argv.push_back(name + "=" + value);
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

RunResult Sandbox::run_program(const std::string& program, const Argv& args,
                               std::string_view stdin_text) {
  // Each run overwrites the same .sandbox/stdin, so an empty `stdin_text` still gives the child a
  // readable, empty input.
  const auto stdin_path = write_file(".sandbox/stdin", stdin_text);
  const auto finished =
      core::run_captured_with_stdin(command_line(program, args), stdin_path.string());
  if (!finished) {
    ADD_FAILURE() << "cannot start " << program << ": " << finished.error();
    // A program that cannot be started reports a failure and yields exit code -1 with empty
    // output.
    return {.exit_code = -1, .out = "", .err = ""};
  }
  RunResult result{.exit_code = finished->exit_code, .out = finished->out, .err = finished->err};
  if (finished->signal != 0) {
    ADD_FAILURE() << program << " was ended by signal " << finished->signal << "; standard error:\n"
                  << finished->err;
    // For SIGKILL (9) the exit code becomes 137, the same number a shell reports.
    result.exit_code = 128 + finished->signal;
  }
  return result;
}

fs::path Sandbox::calls_dir(const std::string& name) const {
  return root() / ".sandbox" / "calls" / name;
}

RunResult save_local_volumes(
    Sandbox& sandbox, const std::vector<std::pair<std::string, std::filesystem::path>>& volumes) {
  nlohmann::json entries = nlohmann::json::array();
  for (const auto& [id, root] : volumes) {
    // The folders exist before the run, and the entries reach the program as one JSON array on
    // standard input.
    std::filesystem::create_directories(root);
    entries.push_back({{"id", id}, {"kind", "local"}, {"root", root.string()}});
  }
  return sandbox.run({"volumes", "save"}, entries.dump());
}

}  // namespace tarnwick::testing
