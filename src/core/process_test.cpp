/*
 * Runs real programs through the child-process runner and checks what comes back: captured output,
 * exit codes and signals, whole-run and per-line time limits, standard input from a path or an
 * open descriptor, inherited streams, line and record splitting, stopping early, merged standard
 * error, a fresh program lookup and which descriptors children hold. Parameterised suites pair an
 * argument vector or script with the expected result and are named after each case's name field.
 * ProcessTest supplies a scratch folder for input files; ProcessOwnStreams also points this
 * process's own standard streams at files so that what a child inherited can be read back.
 */
#include "core/process.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tarnwick::core {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::read_file;

// Wraps children that would hang on a faulty pipe loop, so a regression fails instead of
// stalling the whole suite.
constexpr const char* kTimeoutSeconds = "20";

/// Names parameterised cases after their `name` field.
constexpr auto case_name = [](const auto& param_info) { return param_info.param.name; };

/// A scratch directory, removed after the test.
class ProcessTest : public ::testing::Test {
 protected:
  // Returns the full path of the new file; the stream is a temporary, closed at the end of the
  // statement, so its contents are on disk before any child reads them.
  std::string write_file(const std::string& name, const std::string& contents) {
    const std::string path = (directory_.path() / name).string();
    std::ofstream(path, std::ios::binary) << contents;
    return path;
  }

  // Made per test with this name prefix; the input files and the "stdout" and "stderr" files of
  // the stream fixture live here.
  testing::TempFolder directory_{"process_test_"};
};

// --- run_captured ------------------------------------------------------------------------

struct CapturedCase {
  std::string name;
  std::vector<std::string> argv;
  std::string out;
  std::string err;
  int exit_code;
  int signal;
};

class ProcessRunCaptured : public ::testing::TestWithParam<CapturedCase> {};

TEST_P(ProcessRunCaptured, ReportsOutputAndHowTheChildEnded) {
  const CapturedCase& expected = GetParam();
  // run_captured gives the child /dev/null as its standard input and no time limit, so timed_out
  // stays false and succeeded() rests only on the exit code and the signal.
  const auto result = run_captured(expected.argv);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->out, expected.out);
  EXPECT_EQ(result->err, expected.err);
  EXPECT_EQ(result->exit_code, expected.exit_code);
  EXPECT_EQ(result->signal, expected.signal);
  EXPECT_EQ(result->succeeded(), expected.exit_code == 0 && expected.signal == 0);
}

// No shell parses the argument vector, so in ArgumentsPassVerbatim "$HOME;*" reaches printf
// untouched. In KilledBySignal the shell signals itself, so run records WTERMSIG in signal and
// leaves exit_code at its default 0.
INSTANTIATE_TEST_SUITE_P(
    Process, ProcessRunCaptured,
    ::testing::Values(
        CapturedCase{
            "OutAndErrApart", {"sh", "-c", "printf out; printf err >&2"}, "out", "err", 0, 0},
        CapturedCase{"ArgumentsPassVerbatim",
                     {"printf", "%s|%s", "a b", "$HOME;*"},
                     "a b|$HOME;*",
                     "",
                     0,
                     0},
        CapturedCase{"ExitCode", {"sh", "-c", "printf partial; exit 3"}, "partial", "", 3, 0},
        CapturedCase{"FalseFails", {"false"}, "", "", 1, 0},
        CapturedCase{"KilledBySignal", {"sh", "-c", "kill -TERM $$"}, "", "", 0, SIGTERM},
        CapturedCase{"StdinIsDevNull", {"readlink", "/proc/self/fd/0"}, "/dev/null\n", "", 0, 0}),
    case_name);

TEST(ProcessRunCapturedErrors, MissingProgramGivesTheSystemErrorText) {
  // The name is not found on PATH, so the run fails before any child starts, and the error carries
  // the system's text for that.
  const auto result = run_captured({"tarnwick-test-no-such-program"});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "No such file or directory");
}

TEST(ProcessRunCapturedErrors, EmptyArgumentVectorIsRefused) {
  const auto result = run_captured({});
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "no program to run");
}

TEST(ProcessRunCapturedFlood, StderrFloodBeforeStdoutDoesNotDeadlock) {
  // Two million bytes on standard error far exceed what a pipe holds; because pump polls both
  // pipes together, the flood is drained while stdout is still empty, and timeout ends the child
  // if that ever stalls.
  const auto result = run_captured(
      {"timeout", kTimeoutSeconds, "sh", "-c", "head -c 2000000 /dev/zero >&2; printf done"});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(result->succeeded());
  EXPECT_EQ(result->out, "done");
  EXPECT_EQ(result->err.size(), 2000000u);
}

// --- time limits ----------------------------------------------------------------------------

struct LimitCase {
  std::string name;
  std::vector<std::string> argv;
  bool inherited;
  bool timed_out;
};

class ProcessTimeLimit : public ::testing::TestWithParam<LimitCase> {};

// Each case runs under a 300 ms limit; a child that outlives it is killed with SIGKILL, reported
// as timed out and not successful.
TEST_P(ProcessTimeLimit, KillsOnlyAChildThatOutlivesItsLimit) {
  const LimitCase& c = GetParam();
  const TimeLimit limit = std::chrono::milliseconds(300);
  const auto started = std::chrono::steady_clock::now();
  // The inherited variant opens no pipes, so only wait_within can enforce the limit there.
  const auto result = c.inherited ? run_inherited(c.argv, limit) : run_captured(c.argv, limit);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->timed_out, c.timed_out);
  EXPECT_EQ(result->succeeded(), !c.timed_out);
  if (c.timed_out) {
    EXPECT_EQ(result->signal, SIGKILL);
    // Not waited for to its natural end (a minute away).
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  }
}

// In GrandchildHoldingThePipes the shell exits at once, but the backgrounded sleep keeps both pipe
// write ends open, so pump runs to the deadline and returns out_of_time; run then kills the
// already ended shell and still reports it as timed out.
INSTANTIATE_TEST_SUITE_P(
    Process, ProcessTimeLimit,
    ::testing::Values(
        LimitCase{"QuickCapturedChild", {"printf", "x"}, false, false},
        LimitCase{"QuickInheritedChild", {"true"}, true, false},
        LimitCase{"SleepingCapturedChild", {"sleep", "60"}, false, true},
        LimitCase{"SleepingInheritedChild", {"sleep", "60"}, true, true},
        // The pipes close early, so only the wait can notice the limit.
        LimitCase{
            "SilentChildWithClosedPipes", {"sh", "-c", "exec >&- 2>&-; sleep 60"}, false, true},
        // A grandchild keeps the pipes open after the child is gone.
        LimitCase{"GrandchildHoldingThePipes", {"sh", "-c", "sleep 3 & exit 0"}, false, true}),
    case_name);

TEST(ProcessTimeLimitOutput, KeepsWhatWasCapturedBeforeTheLimit) {
  // The capturing consumer appended "early" before the deadline passed, and the result keeps it
  // after the kill.
  const auto result =
      run_captured({"sh", "-c", "printf early; sleep 60"}, std::chrono::milliseconds(300));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(result->timed_out);
  EXPECT_EQ(result->out, "early");
}

// --- run_captured_with_stdin ---------------------------------------------------------------

using ProcessStdinFile = ProcessTest;

TEST_F(ProcessStdinFile, ChildReadsTheFile) {
  const std::string path = write_file("input", "first\nsecond\n");
  const auto result = run_captured_with_stdin({"cat"}, path);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->out, "first\nsecond\n");
  EXPECT_TRUE(result->succeeded());
}

TEST_F(ProcessStdinFile, MissingFileGivesTheSystemErrorText) {
  const auto result = run_captured_with_stdin({"cat"}, (directory_.path() / "missing").string());
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "No such file or directory");
}

TEST_F(ProcessStdinFile, ChildReadsAnOpenFileFromItsOffsetAndTheCallerKeepsIt) {
  const std::string path = write_file("input", "skipped\nread\n");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Offset 8 skips "skipped\n"; run duplicates the descriptor, and the copy shares the file
  // offset, so cat starts at "read\n".
  ASSERT_EQ(::lseek(fd, 8, SEEK_SET), 8);

  const auto result = run_captured_with_stdin_fd({"cat"}, fd);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->out, "read\n");
  // run only duplicated the descriptor, so the caller's own one must still be valid afterwards.
  EXPECT_NE(::fcntl(fd, F_GETFD), -1) << "the caller's descriptor is still open";
  ::close(fd);
}

// The id arrives while the child still runs: the child waits for the file written when told.
TEST_F(ProcessStdinFile, TheCallerLearnsTheRunningChildsId) {
  const std::string path = write_file("input", "");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string told = (directory_.path() / "told").string();
  pid_t started = -1;
  // The script's $0 is "sh" and $1 is the path of told; it loops until on_started creates that
  // file, so its echo of its own id can only come after the callback has run.
  const auto result = run_captured_with_stdin_fd(
      {"sh", "-c", "until [ -e \"$1\" ]; do sleep 0.01; done; echo $$", "sh", told}, fd,
      [&](pid_t pid) {
        started = pid;
        std::ofstream(told) << pid;
      });
  ::close(fd);
  ASSERT_TRUE(result.has_value()) << result.error();
  // The shell prints $$, its own process id, so equal output shows that on_started received the
  // child's real id.
  EXPECT_EQ(result->out, std::to_string(started) + "\n");
}

TEST(ProcessStdinFd, ClosedDescriptorGivesTheSystemErrorText) {
  // Descriptor 1000 is taken to be closed; duplicating it fails with EBADF, whose system text is
  // returned.
  const auto result = run_captured_with_stdin_fd({"cat"}, 1000);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "Bad file descriptor");
}

// --- inherited streams -----------------------------------------------------------------------

/// Points this process's own standard streams at files while a child runs, so what the child
/// inherited can be read back. Call restore_streams() before asserting: gtest prints to them.
class ProcessOwnStreams : public ProcessTest {
 protected:
  void SetUp() override {
    // Buffered output is flushed before the streams move, so nothing written earlier lands in the
    // test's files.
    std::fflush(stdout);
    std::fflush(stderr);
    // Standard input becomes a file holding one line, for children that read their inherited
    // stdin.
    redirect(STDIN_FILENO, write_file("stdin", "input line\n"), O_RDONLY);
    redirect(STDOUT_FILENO, (directory_.path() / "stdout").string(), O_WRONLY | O_CREAT | O_TRUNC);
    redirect(STDERR_FILENO, (directory_.path() / "stderr").string(), O_WRONLY | O_CREAT | O_TRUNC);
  }
  void TearDown() override { restore_streams(); }

  // Puts each saved copy back with dup2 and closes it, or closes a stream that was closed before;
  // resetting the slot makes a second call, from TearDown after the test's own, do nothing.
  void restore_streams() {
    for (int fd = 0; fd < 3; ++fd) {
      if (!saved_[fd]) continue;
      if (*saved_[fd] >= 0) {
        ::dup2(*saved_[fd], fd);
        ::close(*saved_[fd]);
      } else {
        ::close(fd);  // it was closed before the test
      }
      saved_[fd].reset();
    }
  }

  std::string written_to(const char* stream) {
    return read_file((directory_.path() / stream).string());
  }

 private:
  void redirect(int fd, const std::string& path, int flags) {
    // dup returns -1 for a stream that was closed, and restore_streams then closes it again.
    saved_[fd] = ::dup(fd);
    const int file = ::open(path.c_str(), flags, 0644);
    ASSERT_GE(file, 0);
    if (file == fd) return;  // open() took the lowest free number: the stream itself
    ::dup2(file, fd);
    ::close(file);
  }

  /// Per stream: nothing while not redirected, else the saved copy (-1: it was closed).
  std::array<std::optional<int>, 3> saved_;
};

TEST_F(ProcessOwnStreams, RunInheritedSharesAllThreeStreams) {
  // cat copies the inherited stdin file into the inherited stdout file and the message goes to the
  // stderr file, so result->out and result->err stay empty.
  const auto result = run_inherited({"sh", "-c", "cat; printf problem >&2; exit 4"});
  restore_streams();
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->exit_code, 4);
  EXPECT_EQ(result->out, "");
  EXPECT_EQ(result->err, "");
  EXPECT_EQ(written_to("stdout"), "input line\n");
  EXPECT_EQ(written_to("stderr"), "problem");
}

TEST_F(ProcessOwnStreams, RunStreamingLinesInheritsStdinOnly) {
  std::vector<std::string> lines;
  // run_streaming_lines leaves stdin inherited but pipes stdout to the handler and captures
  // stderr, so this process's stdout and stderr files stay empty.
  const auto result =
      run_streaming_lines({"sh", "-c", "cat; printf problem >&2"}, [&](std::string_view line) {
        lines.emplace_back(line);
        return true;
      });
  restore_streams();
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_THAT(lines, ElementsAre("input line"));
  EXPECT_EQ(result->out, "");
  EXPECT_EQ(result->err, "problem");
  EXPECT_EQ(written_to("stdout"), "");
  EXPECT_EQ(written_to("stderr"), "");
}

// --- run_streaming_lines -------------------------------------------------------------------

std::vector<std::string> stream_all_lines(const std::vector<std::string>& argv) {
  std::vector<std::string> lines;
  const auto result = run_streaming_lines(argv, [&](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  EXPECT_TRUE(result.has_value()) << result.error();
  return lines;
}

struct LinesCase {
  std::string name;
  std::string output;
  std::vector<std::string> lines;
};

class ProcessStreamingLines : public ::testing::TestWithParam<LinesCase> {};

// Each output string reaches printf through %s, so escapes in it are not interpreted and the child
// writes exactly these bytes.
TEST_P(ProcessStreamingLines, SplitsAtNewlineOnly) {
  EXPECT_THAT(stream_all_lines({"printf", "%s", GetParam().output}),
              ElementsAreArray(GetParam().lines));
}

// Only one "\r" is dropped before a "\n", so "a\r\r\n" gives "a\r", while a lone "\r" stays in its
// line and finish() delivers a last unended line without dropping its "\r". In
// CrLfAcrossTheBufferEdge the 8191 'x' and the "\r" fill the 8192-byte read buffer, so the "\n"
// can come in the next read; the splitter keeps the unfinished line in pending_ until it arrives,
// then drops the "\r".
INSTANTIATE_TEST_SUITE_P(
    Process, ProcessStreamingLines,
    ::testing::Values(LinesCase{"Plain", "a\nb\n", {"a", "b"}},
                      LinesCase{"CrLf", "a\r\nb\r\n", {"a", "b"}},
                      LinesCase{"CrInsideALine", "a\rb\n", {"a\rb"}},
                      LinesCase{"OnlyOneCrBeforeTheNewlineGoes", "a\r\r\n", {"a\r"}},
                      LinesCase{"EmptyLines", "\n\n", {"", ""}}, LinesCase{"NoOutput", "", {}},
                      LinesCase{"FinalLineWithoutNewline", "a\nlast", {"a", "last"}},
                      LinesCase{"FinalLineWithoutNewlineKeepsItsCr", "last\r", {"last\r"}},
                      LinesCase{"LineLongerThanTheBuffer",
                                std::string(20000, 'x') + "\ntail",
                                {std::string(20000, 'x'), "tail"}},
                      LinesCase{"CrLfAcrossTheBufferEdge",
                                std::string(8191, 'x') + "\r\nnext\n",
                                {std::string(8191, 'x'), "next"}}),
    case_name);

TEST(ProcessStreamingCarriageReturns, EveryCarriageReturnEndsALineWhenAsked) {
  std::vector<std::string> lines;
  // Each "\r" and each "\n" ends a line, so "next\r\n" yields "next" and then an empty line; the
  // unended "last" comes from finish().
  const auto result = run_streaming_lines(
      {"printf", "%s", "  10%\r  55%\r 100%\nnext\r\nlast"},
      [&](std::string_view line) {
        lines.emplace_back(line);
        return true;
      },
      LineEnds::newline_or_carriage_return);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_THAT(lines, ElementsAre("  10%", "  55%", " 100%", "next", "", "last"));
}

TEST(ProcessStreamingStop, NoLineIsDeliveredAfterTheHandlerSaysStop) {
  std::vector<std::string> lines;
  // Refusing "b" sets stopped_, which ends the split loop within the same chunk and makes finish()
  // skip "d", so "c" and "d" never reach the handler.
  const auto result = run_streaming_lines({"printf", "a\nb\nc\nd"}, [&](std::string_view line) {
    lines.emplace_back(line);
    return line != "b";
  });
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_THAT(lines, ElementsAre("a", "b"));
}

TEST(ProcessStreamingStop, StderrIsStillDrainedAfterStopping) {
  // The child floods stderr only after its first stdout line has been refused; if stderr
  // were left unread, the child would block and the timeout would end it.
  std::vector<std::string> lines;
  const auto result = run_streaming_lines(
      {"timeout", kTimeoutSeconds, "sh", "-c", "echo one; head -c 1000000 /dev/zero >&2; echo two"},
      [&](std::string_view line) {
        lines.emplace_back(line);
        return false;
      });
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_THAT(lines, ElementsAre("one"));
  EXPECT_EQ(result->err.size(), 1000000u);
}

TEST(ProcessStreamingFlood, StderrFloodWhileStreamingDoesNotDeadlock) {
  std::vector<std::string> lines;
  const auto result = run_streaming_lines({"timeout", kTimeoutSeconds, "sh", "-c",
                                           "echo start; head -c 2000000 /dev/zero >&2; echo done"},
                                          [&](std::string_view line) {
                                            lines.emplace_back(line);
                                            return true;
                                          });
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(result->succeeded());
  EXPECT_THAT(lines, ElementsAre("start", "done"));
  EXPECT_EQ(result->err.size(), 2000000u);
}

/// Many programs ignore SIGPIPE; their children must still get the default action back.
class ProcessSigpipeIgnored : public ::testing::Test {
 protected:
  // std::signal returns the previous disposition, which TearDown puts back.
  void SetUp() override { previous_ = std::signal(SIGPIPE, SIG_IGN); }
  void TearDown() override { std::signal(SIGPIPE, previous_); }

 private:
  void (*previous_)(int) = SIG_DFL;
};

TEST_F(ProcessSigpipeIgnored, StoppingEndsAnEndlessWriter) {
  int seen = 0;
  // The third line is refused, so pump closes the stdout read end and the next write by yes raises
  // SIGPIPE, which is back at its default action in the spawned timeout and so in yes.
  const auto result = run_streaming_lines({"timeout", kTimeoutSeconds, "yes"},
                                          [&](std::string_view) { return ++seen < 3; });
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(seen, 3);
  // timeout passes on the signal that ended its child; a child still ignoring SIGPIPE would
  // instead fail its write and exit with 1.
  EXPECT_EQ(result->signal, SIGPIPE);
}

// --- records, merged messages, line limits, unwanted children --------------------------------

std::vector<std::string> stream_with(const std::vector<std::string>& argv,
                                     const StreamOptions& options, Result<ProcessResult>& result) {
  // The run's result goes back through the out-parameter so that the lines can be the return
  // value.
  std::vector<std::string> lines;
  result = run_streaming_lines(
      argv,
      [&](std::string_view line) {
        lines.emplace_back(line);
        return true;
      },
      options);
  return lines;
}

TEST(ProcessStreamingRecords, NulAloneEndsRecordsThatKeepNewlinesAndCarriageReturns) {
  Result<ProcessResult> result;
  // printf turns each \0 escape into a NUL byte; in nul mode the splitter drops no "\r", so
  // records keep their "\n" and "\r", and the empty middle record is still delivered.
  const auto records = stream_with({"printf", "%s\\0%s\\0%s", "a\nb\r", "", "last\r"},
                                   {.line_ends = LineEnds::nul}, result);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_THAT(records, ElementsAre("a\nb\r", "", "last\r"));
}

TEST(ProcessStreamingMergedStderr, MessagesStayWhereTheChildWroteThem) {
  Result<ProcessResult> result;
  // With merge_stderr the child's standard error gets the write end of the stdout pipe, so the
  // message is read in the order it was written and err stays empty.
  const auto lines = stream_with({"sh", "-c", "echo one; echo problem >&2; echo two"},
                                 {.merge_stderr = true}, result);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_THAT(lines, ElementsAre("one", "problem", "two"));
  EXPECT_EQ(result->err, "");
}

struct LineLimitCase {
  std::string name;
  std::string script;
  std::vector<std::string> lines;
  bool timed_out;
};

class ProcessLineLimit : public ::testing::TestWithParam<LineLimitCase> {};

TEST_P(ProcessLineLimit, EachLineHasItsOwnLimit) {
  const LineLimitCase& c = GetParam();
  const auto started = std::chrono::steady_clock::now();
  Result<ProcessResult> result;
  // line_limit is 1500 ms; each delivered line moves the deadline to 1500 ms after it.
  const auto lines =
      stream_with({"sh", "-c", c.script}, {.line_limit = std::chrono::milliseconds(1500)}, result);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_THAT(lines, ElementsAreArray(c.lines));
  EXPECT_EQ(result->timed_out, c.timed_out);
  EXPECT_EQ(result->signal, c.timed_out ? SIGKILL : 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

// SteadyLines takes about 2 s in all, more than one limit, yet each line comes 0.5 s after the
// last. In FallsSilent the deadline is renewed after "2" and passes 1.5 s later, so pump returns
// out_of_time and the sleep is killed.
INSTANTIATE_TEST_SUITE_P(Process, ProcessLineLimit,
                         ::testing::Values(
                             // Two seconds in all, more than one limit, but no line is late.
                             LineLimitCase{"SteadyLines",
                                           "for i in 1 2 3 4; do sleep 0.5; echo $i; done",
                                           {"1", "2", "3", "4"},
                                           false},
                             LineLimitCase{
                                 "FallsSilent", "echo 1; echo 2; exec sleep 60", {"1", "2"}, true}),
                         case_name);

TEST(ProcessStreamingStop, AnUnwantedChildIsKilledWhenAsked) {
  const auto started = std::chrono::steady_clock::now();
  std::vector<std::string> lines;
  // kill_when_stopped makes the line handler send SIGKILL at the first refused line; run then
  // counts the child as killed for being unwanted, so timed_out stays false while signal is
  // SIGKILL.
  const auto result = run_streaming_lines(
      {"sh", "-c", "echo one; echo two; exec sleep 60"},
      [&](std::string_view line) {
        lines.emplace_back(line);
        return false;
      },
      StreamOptions{.kill_when_stopped = true});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_THAT(lines, ElementsAre("one"));
  EXPECT_EQ(result->signal, SIGKILL);
  EXPECT_FALSE(result->timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

// --- finding the program ---------------------------------------------------------------------

TEST_F(ProcessTest, ProgramGoneSinceItWasFoundIsLookedUpAgain) {
  testing::ScopedEnv env;
  // Each folder holds a script of the same name that echoes its folder's name; owner_all makes it
  // executable.
  for (const char* folder : {"first", "second"}) {
    std::filesystem::create_directories(directory_.path() / folder);
    const std::string tool = write_file(std::string(folder) + "/process-test-tool",
                                        std::string("#!/bin/sh\necho ") + folder + "\n");
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  }
  // first comes before second in PATH, so the first run finds and remembers the copy in first.
  env.set("PATH",
          (directory_.path() / "first").string() + ":" + (directory_.path() / "second").string());
  auto result = run_captured({"process-test-tool"});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->out, "first\n");

  // The remembered file is gone, so starting it fails; on a not_runnable failure spawn forgets the
  // remembered path, looks the name up again and starts the copy in second.
  std::filesystem::remove(directory_.path() / "first/process-test-tool");
  result = run_captured({"process-test-tool"});
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->out, "second\n");
}

// --- descriptor hygiene ----------------------------------------------------------------------

TEST(ProcessDescriptors, ChildrenDoNotInheritOurOtherPipes) {
  // While the outer child's pipes are open here, an inner child lists its descriptors; the
  // outer child reports its pipe identities ("pipe:[inode]") as its two stdout lines.
  std::vector<std::string> outer_pipes;
  std::string inner_descriptors;
  // The outer child prints the identities of its stdout and stderr pipes; once both lines arrive,
  // the inner child runs while those pipes are still open in this process.
  const auto outer = run_streaming_lines(
      {"sh", "-c", "readlink /proc/$$/fd/1 /proc/$$/fd/2"}, [&](std::string_view line) {
        outer_pipes.emplace_back(line);
        if (outer_pipes.size() == 2) {
          const auto inner = run_captured({"ls", "-l", "/proc/self/fd/"});
          EXPECT_TRUE(inner.has_value());
          if (inner) inner_descriptors = inner->out;
        }
        return true;
      });
  ASSERT_TRUE(outer.has_value()) << outer.error();
  ASSERT_EQ(outer_pipes.size(), 2u);
  ASSERT_THAT(inner_descriptors, ::testing::HasSubstr("pipe:["));
  for (const std::string& pipe : outer_pipes) {
    EXPECT_THAT(pipe, ::testing::StartsWith("pipe:["));
    // make_pipe creates both ends close-on-exec, so neither outer pipe may appear among the inner
    // child's descriptors.
    EXPECT_THAT(inner_descriptors, ::testing::Not(::testing::HasSubstr(pipe)));
  }
}

}  // namespace
}  // namespace tarnwick::core
