// The end-to-end test support itself: temporary folders, sandbox, stand-in tools, runs, JSON
// field checks and loop mounts.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/process.h"
#include "support/json_fields.h"
#include "support/loop_mount.h"
#include "support/sandbox.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Json = nlohmann::json;

// --- folders and files ---

TEST(TempFolder, GoesWithEverythingInItLockedFoldersIncluded) {
  // Declared outside the block so the path outlives the folder and can be checked after the
  // folder's destructor has run.
  fs::path path;
  {
    const TempFolder folder("temp-folder-test-");
    path = folder.path();
    EXPECT_EQ(path, fs::canonical(path));
    EXPECT_TRUE(path.filename().string().starts_with("temp-folder-test-")) << path;
    fs::create_directories(path / "locked/inner");
    // The subfolder gets no permissions at all, so it cannot be listed; the test expects the
    // folder's destructor to remove it anyway.
    fs::permissions(path / "locked", fs::perms::none);
  }
  // symlink_status does not follow a link, so exists is false only when nothing at all is left at
  // the path.
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

TEST(TempFolder, AMoveHandsTheFolderOverAndAssignmentRemovesTheReplacedOne) {
  TempFolder first("temp-folder-test-");
  const fs::path path = first.path();
  TempFolder second(std::move(first));
  EXPECT_EQ(second.path(), path);
  // A moved-from folder reports an empty path, and the test treats that as owning nothing, so its
  // destructor must not remove the handed-over folder.
  EXPECT_TRUE(first.path().empty());
  TempFolder third("temp-folder-test-");
  const fs::path replaced = third.path();
  // Move assignment must delete the folder the target held before and take over the moved path,
  // which stays on disk because only ownership changed.
  third = std::move(second);
  EXPECT_FALSE(fs::exists(replaced));
  EXPECT_EQ(third.path(), path);
  EXPECT_TRUE(fs::is_directory(path)) << "still owned by the folder it moved to";
}

TEST(SandboxFiles, EachSandboxGetsItsOwnCanonicalRootWithItsFolders) {
  const Sandbox first;
  const Sandbox second;
  // Two sandboxes in one test get distinct roots, so several can coexist without their files
  // colliding.
  EXPECT_NE(first.root(), second.root());
  EXPECT_EQ(first.root(), fs::canonical(first.root()));
  // Each of the four standard folders must exist directly under the root, so removing the root
  // removes all of them.
  for (const auto& dir : {first.home(), first.config_dir(), first.data_dir(), first.bin_dir()}) {
    EXPECT_TRUE(fs::is_directory(dir)) << dir;
    EXPECT_EQ(dir.parent_path(), first.root()) << dir;
  }
}

TEST(SandboxFiles, WriteFileMakesParentsAndTakesRelativePathsFromTheRoot) {
  Sandbox sandbox;
  const auto relative = sandbox.write_file("a/b/c.txt", "one\n");
  // The embedded NUL checks that contents are written with their full length rather than cut at
  // the first zero byte; an absolute path is used as given instead of being joined to the root.
  const auto absolute = sandbox.write_file(sandbox.home() / "x/y.txt", "two"s + '\0' + "bytes");
  EXPECT_EQ(relative, sandbox.root() / "a/b/c.txt");
  EXPECT_EQ(read_file(relative), "one\n");
  EXPECT_EQ(absolute, sandbox.home() / "x/y.txt");
  EXPECT_EQ(read_file(absolute), "two"s + '\0' + "bytes");
  // Writing an existing file replaces it: the empty text leaves it empty rather than appending.
  sandbox.write_file("a/b/c.txt", "");
  EXPECT_EQ(read_file(relative), "");
}

TEST(SandboxFiles, RemovesEverythingButWhatItsLinksPointAt) {
  Sandbox outside;
  const auto kept = outside.write_file("kept/file", "keep me");
  fs::path root;
  {
    Sandbox sandbox;
    root = sandbox.root();
    sandbox.write_file("locked/inner/file", "x");
    // inner gets no permissions and locked loses its write bit, so neither can be emptied as they
    // stand; removal is still expected to succeed.
    fs::permissions(root / "locked/inner", fs::perms::none);
    fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    // These links point into a second sandbox; removal must delete the links without following
    // them, which the read of the kept file confirms.
    fs::create_directory_symlink(kept.parent_path(), sandbox.home() / "link-to-folder");
    fs::create_symlink(kept, sandbox.home() / "link-to-file");
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
  EXPECT_EQ(read_file(kept), "keep me");
}

// --- stand-in tools ---

TEST(StandIn, RecordsEveryCallsArgumentsExactlyAndInOrder) {
  Sandbox sandbox;
  sandbox.stand_in("tool", "");
  // Quotes, backslashes, $, printf directives, -n, --, an empty argument and an empty call could
  // each be mangled by a shell or printf-based recorder; calls must give them back byte for byte
  // in call order.
  const std::vector<Argv> expected = {
      {"plain", "with space", "two\nlines", "", "trailing newline\n", "tab\there"},
      {},
      {"'single' \"double\"", "back\\slash", "$HOME", "%s\\0", "-n", "--", "ünïcödé", "*"},
  };
  for (const auto& args : expected) EXPECT_EQ(sandbox.run_program("tool", args).exit_code, 0);
  EXPECT_EQ(sandbox.calls("tool"), expected);
}

TEST(StandIn, HasNoCallsBeforeItRuns) {
  Sandbox sandbox;
  sandbox.stand_in("tool", "");
  // A tool that has not run, or was never made, yields an empty list rather than a failure.
  EXPECT_TRUE(sandbox.calls("tool").empty());
  EXPECT_TRUE(sandbox.calls("never-made").empty());
}

TEST(StandIn, KeepsCallsThatRunAtOnceApart) {
  Sandbox sandbox;
  sandbox.stand_in("tool", "");
  // Long arguments make each record take several writes, which would interleave in one file.
  sandbox.stand_in_script("spawner", R"(long=$(printf 'x\n%.0s' {1..3000})
for i in {1..16}; do tool "call $i" "$long" & done
wait
)");
  // wait holds the spawner until all 16 background calls have finished, so every record is written
  // before calls is read.
  ASSERT_EQ(sandbox.run_program("spawner", {}).exit_code, 0);

  // Rebuilds the script's argument: 3000 copies of "x\n" are 6000 bytes, and dropping the final
  // newline leaves 5999.
  const std::string long_arg = [] {
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "x\n";
    text.pop_back();  // $(...) drops the last newline
    return text;
  }();
  std::vector<Argv> expected;
  for (int i = 1; i <= 16; ++i) expected.push_back({"call " + std::to_string(i), long_arg});
  auto calls = sandbox.calls("tool");
  // Background calls finish in any order, so both lists are sorted; equality then shows each
  // record is whole and none merged with another.
  std::ranges::sort(calls);
  std::ranges::sort(expected);
  EXPECT_EQ(calls, expected);
}

TEST(StandIn, ScriptSeesItsArgumentsAndInputWithOnlyItsFolderOnPath) {
  Sandbox sandbox;
  sandbox.stand_in_script("tool", R"(read -r line; echo "got $line for $1"; exit 4)");
  sandbox.set_env("PATH", sandbox.bin_dir().string());
  // The third argument becomes standard input; the script reads one line, and its exit status 4
  // must come back unchanged.
  const auto result = sandbox.run_program("tool", {"first one"}, "input\n");
  EXPECT_EQ(result.exit_code, 4);
  EXPECT_EQ(result.out, "got input for first one\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(sandbox.calls("tool"), std::vector<Argv>{{"first one"}});
}

struct OutputCase {
  std::string name;
  std::string out;
  int exit_code;
  std::string err;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const OutputCase& test_case, std::ostream* os) { *os << test_case.name; }

// Has no members; it only binds OutputCase to the parameterized test.
class StandInOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(StandInOutput, PrintsItsTextsExactlyAndExitsWithItsCode) {
  const auto& expected = GetParam();
  Sandbox sandbox;
  sandbox.stand_in("tool", expected.out, expected.exit_code, expected.err);
  const auto result = sandbox.run_program("tool", {});
  EXPECT_EQ(result.out, expected.out);
  EXPECT_EQ(result.err, expected.err);
  EXPECT_EQ(result.exit_code, expected.exit_code);
}

// Rows cover empty output, a missing final newline, shell and printf characters, NUL, CR,
// non-ASCII and an escape byte, with statuses up to 255, the highest a process exit status can
// carry; the lambda names each instance after its row.
INSTANTIATE_TEST_SUITE_P(
    Texts, StandInOutput,
    ::testing::Values(OutputCase{"nothing", "", 0, ""},
                      OutputCase{"json_line", "{\"event\": \"done\"}\n", 0, ""},
                      OutputCase{"no_final_newline", "partial", 3, "oops"},
                      OutputCase{"shell_and_printf_characters",
                                 "100% 'it''s' \"q\" \\n $x `y`\n\n\n", 1, "%s %d\\\n"},
                      OutputCase{"control_and_non_ascii_bytes", "nul"s + '\0' + "\ttab ünï\r\n",
                                 255, "\x1b[1m"}),
    [](const auto& test_case) { return test_case.param.name; });

// --- running programs ---

std::map<std::string, std::string> environment_seen_by_a_program(Sandbox& sandbox) {
  // env -0 ends each entry with NUL instead of newline, so values holding newlines, like the one
  // set below, split correctly.
  const auto result = sandbox.run_program("/usr/bin/env", {"-0"});
  std::map<std::string, std::string> seen;
  std::string_view rest = result.out;
  while (!rest.empty()) {
    // find gives npos when no NUL remains, and substr then takes the rest, so an unterminated last
    // entry is still read.
    const std::string_view entry = rest.substr(0, rest.find('\0'));
    // Splitting at the first '=' keeps any later '=' inside the value.
    const auto equals = entry.find('=');
    seen.emplace(entry.substr(0, equals), entry.substr(equals + 1));
    // min keeps remove_prefix in range when the last entry has no NUL after it, where entry.size()
    // + 1 would pass the end by one.
    rest.remove_prefix(std::min(rest.size(), entry.size() + 1));
  }
  return seen;
}

TEST(SandboxRun, GivesExactlyTheSandboxEnvironment) {
  // The variable is set in this test process; the program must not see it, showing it gets a built
  // environment rather than the inherited one.
  ScopedEnv leak;
  leak.set("TARNWICK_SANDBOX_LEAK", "must not reach the program");
  Sandbox sandbox;
  const std::map<std::string, std::string> defaults = {
      {"HOME", sandbox.home().string()},
      {"XDG_CONFIG_HOME", sandbox.config_dir().string()},
      {"XDG_DATA_HOME", sandbox.data_dir().string()},
      {"PATH", sandbox.bin_dir().string() + ":" + getenv("PATH")},
      {"LANG", "C.UTF-8"},
  };
  EXPECT_EQ(sandbox.env(), defaults);
  EXPECT_EQ(environment_seen_by_a_program(sandbox), defaults);

  sandbox.set_env("LUTRIS_DB", "/a folder/with\nnewline.db");
  sandbox.set_env("HOME", "/elsewhere");
  // Unsetting removes the variable entirely: the expected map erases LANG instead of holding an
  // empty value.
  sandbox.unset_env("LANG");
  auto changed = defaults;
  changed["LUTRIS_DB"] = "/a folder/with\nnewline.db";
  changed["HOME"] = "/elsewhere";
  changed.erase("LANG");
  EXPECT_EQ(environment_seen_by_a_program(sandbox), changed);
}

TEST(SandboxRun, RunsInTheRootWithTheGivenInput) {
  Sandbox sandbox;
  // pwd -P prints the physical path, which matches only because the root is canonical.
  EXPECT_EQ(sandbox.run_program("pwd", {"-P"}).out, sandbox.root().string() + "\n");
  const std::string input = "first\nsecond without newline";
  EXPECT_EQ(sandbox.run_program("cat", {}, input).out, input);
  // With no input given, cat reads end of file at once and prints nothing.
  EXPECT_EQ(sandbox.run_program("cat", {}).out, "");
}

TEST(SandboxRun, ReportsAProgramEndedByASignal) {
  Sandbox sandbox;
  sandbox.stand_in_script("crash", "kill -KILL $$\n");
  RunResult result;
  // The signal is reported as a nonfatal failure, caught and matched here, yet a result still
  // returns with the shell convention 128 + 9 = 137.
  EXPECT_NONFATAL_FAILURE(result = sandbox.run_program("crash", {}), "ended by signal 9");
  EXPECT_EQ(result.exit_code, 128 + 9);
}

TEST(Program, AsksForASubcommandWhenGivenNone) {
  Sandbox sandbox;
  // run with no arguments runs the program under test, which must fail with status 1 and a
  // prefixed message on standard error only.
  const auto result = sandbox.run({});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "[tarnwick-storage] error: expected a subcommand\n");
}

// --- reading results ---

TEST(RunResult, ParsesEachStandardOutputLine) {
  // Each line may be any JSON value, not only an object.
  const RunResult result{.exit_code = 0, .out = "{\"event\":\"a\"}\n[1,2]\n\"text\"\n", .err = ""};
  const std::vector<Json> expected = {Json::parse(R"({"event":"a"})"), Json::parse("[1,2]"),
                                      Json("text")};
  EXPECT_EQ(result.lines(), expected);
  EXPECT_TRUE(RunResult{}.lines().empty());
}

TEST(RunResult, ReportsOutputThatIsNotJsonLines) {
  struct Case {
    std::string out;
    std::string failure;
    std::size_t parsed;
  };
  // parsed counts lines kept before the failure: a bad second line keeps the first, an empty line
  // is rejected rather than skipped, two values on one line parse nothing, and a missing final
  // newline is reported though the line still parses.
  const std::vector<Case> cases = {
      {"{\"a\":1}\nnot json\n", "not JSON: not json", 1},
      {"{\"a\":1}\n\n", "not JSON", 1},
      {"{\"a\":1} {\"b\":2}\n", "not JSON", 0},
      {"{\"a\":1}", "does not end with a newline", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    const RunResult result{.exit_code = 0, .out = c.out, .err = ""};
    std::vector<Json> lines;
    EXPECT_NONFATAL_FAILURE(lines = result.lines(), c.failure);
    EXPECT_EQ(lines.size(), c.parsed);
  }
}

TEST(RunResult, SplitsStandardErrorIntoLines) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {}},
      {"one\ntwo\n", {"one", "two"}},
      {"one\n\nlast without newline", {"one", "", "last without newline"}},
  };
  for (const auto& [err, expected] : cases) {
    // Unlike lines(), empty lines are kept and a last line without newline is accepted; empty
    // stderr gives no lines, not one empty line.
    EXPECT_EQ((RunResult{.exit_code = 0, .out = "", .err = err}.err_lines()), expected) << err;
  }
}

// --- JSON field checks ---

/// The message of each failure `check` reports, kept from this test's own result.
template <class Check>
std::vector<std::string> failures_of(const Check& check) {
  ::testing::TestPartResultArray results;
  {
    // Failures raised on this thread go into results instead of failing the test; the block ends
    // interception before the messages are read.
    const ::testing::ScopedFakeTestPartResultReporter reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    check();
  }
  std::vector<std::string> messages;
  for (int index = 0; index < results.size(); ++index) {
    messages.push_back(results.GetTestPartResult(index).message());
  }
  return messages;
}

/// Whether each message holds the text expected at its place, and there are as many.
void expect_messages(const std::vector<std::string>& messages,
                     const std::vector<std::string>& texts) {
  // ASSERT returns when the counts differ, keeping the indexing below in range.
  ASSERT_EQ(messages.size(), texts.size());
  for (std::size_t index = 0; index < texts.size(); ++index) {
    // A message only needs to contain its text, in the same position.
    EXPECT_NE(messages[index].find(texts[index]), std::string::npos)
        << "\"" << texts[index] << "\" not in: " << messages[index];
  }
}

TEST(ExpectFields, NamesEveryFieldThatDiffersFromTheWholeLine) {
  const Json expected = {{"n", 1}, {"s", "x"}, {"z", nullptr}};
  struct Case {
    Json actual;
    std::vector<std::string> failures;
  };
  // Each differing field gives its own failure in the listed order; a missing field differs from
  // null; an extra field is reported with its value; a non-object gives one failure.
  const std::vector<Case> cases = {
      {{{"n", 1}, {"s", "x"}, {"z", nullptr}}, {}},
      {{{"n", 2}, {"s", "y"}, {"z", nullptr}}, {"object: field \"n\"", "object: field \"s\""}},
      {{{"n", 1.0}, {"s", "x"}, {"z", nullptr}}, {"object: field \"n\""}},  // written 1.0
      {{{"n", 1}, {"s", "x"}}, {"object: field \"z\" is missing"}},
      {{{"n", 1}, {"s", "x"}, {"z", nullptr}, {"extra", 0}},
       {"object: unexpected field \"extra\": 0"}},
      {Json::array(), {"object: not an object"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.actual.dump());
    expect_messages(failures_of([&] { expect_fields(c.actual, expected, "object"); }), c.failures);
  }
}

TEST(ExpectElements, ComparesTheElementsInOrderThenEachOnesFields) {
  const Json expected = Json::parse(R"([{"id": "a", "v": 1}, {"id": "b", "v": 2}])");
  // A shorter list fails only the id order; a changed v names the element by id; a changed id
  // fails both the order and element b's id field, so elements are still paired by position.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {R"([{"id": "a", "v": 1}, {"id": "b", "v": 2}])", {}},
      {R"([{"id": "a", "v": 1}])", {"the elements by their \"id\""}},
      {R"([{"id": "a", "v": 1}, {"id": "b", "v": 3}])", {"id \"b\": field \"v\""}},
      {R"([{"id": "a", "v": 1}, {"id": "c", "v": 2}])",
       {"the elements by their \"id\"", "id \"b\": field \"id\""}},
  };
  for (const auto& [actual, failures] : cases) {
    SCOPED_TRACE(actual);
    expect_messages(failures_of([&] { expect_elements(Json::parse(actual), expected, "id"); }),
                    failures);
  }
}

// --- loop mounts ---

bool is_mount_point(const fs::path& path) {
  // mountpoint -q exits 0 only for a mount point; a run that cannot start also counts as not
  // mounted.
  const auto result = core::run_captured({"mountpoint", "-q", path.string()});
  return result && result->succeeded();
}

std::string mount_field(const fs::path& path, const std::string& column) {
  // -b gives sizes in bytes and -n drops the header; the output keeps its trailing newline, hence
  // "ext4\n", and an empty string comes back if findmnt cannot run.
  const auto result =
      core::run_captured({"findmnt", "-bno", column, "--mountpoint", path.string()});
  return result ? result->out : "";
}

TEST(LoopMount, IsAnExt4MountUntilItsLastOwnerGoes) {
  TARNWICK_REQUIRE_LOOP_MOUNTS();
  Sandbox sandbox;
  const auto mount_point = sandbox.root() / "mnt/disk";
  // optional lets the test end the mount at a chosen point with reset.
  std::optional<LoopMount> owner;
  {
    // The checks below treat 16 as MiB: the reported size must exceed 8 MiB and not pass 16 MiB,
    // leaving room for filesystem overhead.
    auto made = LoopMount::create(mount_point, 16);
    ASSERT_TRUE(made) << made.error();
    // made is destroyed after the move, showing a moved-from mount does not unmount.
    owner.emplace(std::move(*made));
  }
  // The image path is copied before reset so its folder can be checked afterwards.
  const auto image = owner->image();
  EXPECT_EQ(owner->mount_point(), mount_point);
  EXPECT_TRUE(is_mount_point(mount_point));
  EXPECT_EQ(mount_field(mount_point, "FSTYPE"), "ext4\n");
  const auto size = std::stoull(mount_field(mount_point, "SIZE"));
  EXPECT_GT(size, 8ull << 20);
  EXPECT_LE(size, 16ull << 20);
  sandbox.write_file(mount_point / "file", "on the loop device");

  owner.reset();
  EXPECT_FALSE(is_mount_point(mount_point));
  EXPECT_FALSE(fs::exists(mount_point / "file"));
  EXPECT_FALSE(fs::exists(image.parent_path()));
}

TEST(LoopMount, MoveAssignmentUnmountsWhatItReplaces) {
  TARNWICK_REQUIRE_LOOP_MOUNTS();
  Sandbox sandbox;
  auto first = LoopMount::create(sandbox.root() / "first");
  auto second = LoopMount::create(sandbox.root() / "second");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();

  *first = std::move(*second);
  EXPECT_FALSE(is_mount_point(sandbox.root() / "first"));
  EXPECT_TRUE(is_mount_point(sandbox.root() / "second"));
  EXPECT_EQ(first->mount_point(), sandbox.root() / "second");
}

TEST(LoopMount, FailsWithTheReasonAndLeavesNoImageBehind) {
  TARNWICK_REQUIRE_LOOP_MOUNTS();
  Sandbox sandbox;
  // A regular file stands where a folder is needed, so creating a mount point beneath it must
  // fail.
  const auto blocker = sandbox.write_file("not-a-folder", "");
  const auto temp = sandbox.root() / "tmp";
  fs::create_directory(temp);
  // TMPDIR points at an empty folder where the test expects the image to be made, so a leftover
  // image would leave it non-empty.
  ScopedEnv tmpdir;
  tmpdir.set("TMPDIR", temp.string());

  const auto made = LoopMount::create(blocker / "mnt");
  ASSERT_FALSE(made);
  EXPECT_NE(made.error().find((blocker / "mnt").string()), std::string::npos) << made.error();
  EXPECT_TRUE(fs::is_empty(temp));
}

}  // namespace
}  // namespace tarnwick::testing
