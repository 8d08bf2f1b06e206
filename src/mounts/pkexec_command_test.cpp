/*
 * Tests the pkexec command line and the child's outcome. A staged copy must get the set display
 * variables in a fixed order, skipping values that are not valid UTF-8. An installed program must
 * come right after pkexec. A failed child must yield its cleaned-up message. Output that is not
 * JSON must yield a parser error.
 */
#include "mounts/pkexec_command.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"

namespace tarnwick::mounts {
namespace {

using core::Json;
using Argv = std::vector<std::string>;

TEST(PkexecArgv, PassesTheSetDisplayVariablesInTheirOrderToAStagedCopy) {
  testing::ScopedEnv env;
  // Clearing all four makes the first expectation independent of the machine running the tests.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_RUNTIME_DIR"}) {
    env.unset(name);
  }
  const ElevatedProgram staged{.path = "/c/tarnwick-storage", .staged = true};
  EXPECT_EQ(pkexec_argv(staged),
            Argv({"pkexec", "/usr/bin/env", "/c/tarnwick-storage", "volumes", "install-mount"}));

  // These are set in a different order from the argv to show that the argv follows its own fixed
  // order.
  env.set("XDG_RUNTIME_DIR", "/run/user/1000");
  env.set("DISPLAY", ":0");
  env.set("XAUTHORITY", "/tmp/\xff");  // not valid UTF-8: left out
  // Set but empty, so it appears as "WAYLAND_DISPLAY=".
  env.set("WAYLAND_DISPLAY", "");
  EXPECT_EQ(pkexec_argv(staged), Argv({"pkexec", "/usr/bin/env", "DISPLAY=:0",
                                       "WAYLAND_DISPLAY=", "XDG_RUNTIME_DIR=/run/user/1000",
                                       "/c/tarnwick-storage", "volumes", "install-mount"}));
}

// pkexec matches the polkit action to the program it runs, so nothing may stand before it.
TEST(PkexecArgv, RunsAnInstalledProgramItself) {
  testing::ScopedEnv env;
  env.set("DISPLAY", ":0");
  // DISPLAY is set but does not appear, because only a staged copy gets the env arguments.
  EXPECT_EQ(pkexec_argv({.path = "/usr/bin/tarnwick-storage"}),
            Argv({"pkexec", "/usr/bin/tarnwick-storage", "volumes", "install-mount"}));
}

TEST(ChildOutcome, SuccessIsTheChildsJson) {
  // The trailing newline after the JSON does not disturb parsing.
  const auto outcome =
      child_outcome({.out = "{\"ok\":true,\"unit\":\"mnt-games\",\"where\":\"/mnt/games\"}\n"});
  ASSERT_TRUE(outcome.has_value()) << outcome.error();
  EXPECT_EQ(*outcome, Json({{"ok", true}, {"unit", "mnt-games"}, {"where", "/mnt/games"}}));
}

TEST(ChildOutcome, FailureIsTheChildsMessage) {
  struct Case {
    core::ProcessResult finished;
    std::string error;
  };
  // In order, the rows show: the error prefix is removed; pkexec's own text is kept; stdout is
  // used only when stderr is empty; stderr wins when both are given; whitespace-only stderr gives
  // "pkexec failed"; and a child ended by signal 9 fails even though its exit code is 0.
  const Case cases[] = {
      {{.exit_code = 1,
        .err = "[tarnwick-storage] error: mount path must be under /mnt or /var/mnt with a simple "
               "name\n"},
       "mount path must be under /mnt or /var/mnt with a simple name"},
      {{.exit_code = 126, .err = "Error executing command as another user: Request dismissed\n"},
       "Error executing command as another user: Request dismissed"},
      {{.exit_code = 1, .out = "  said on stdout\n"}, "said on stdout"},
      {{.exit_code = 1, .out = "ignored", .err = "said on stderr"}, "said on stderr"},
      {{.exit_code = 127, .out = "", .err = " \n"}, "pkexec failed"},
      {{.exit_code = 0, .signal = 9}, "pkexec failed"},
      {{.exit_code = 1, .err = "bad \xff byte"}, "bad \uFFFD byte"},
      {{.exit_code = 0, .out = "not json\n"},
       "pkexec child returned invalid JSON: parse error at line 1, column 2: syntax error while "
       "parsing value - invalid literal; last read: 'no'"},
      {{.exit_code = 0, .out = ""},
       "pkexec child returned invalid JSON: parse error at line 1, column 1: syntax error while "
       "parsing value - unexpected end of input; expected '[', '{', or a literal"},
  };
  // The last rows add an invalid byte that becomes U+FFFD, then non-JSON and empty output with
  // exit code 0, which fail with the parser's description after the prefix.
  for (const auto& [finished, error] : cases) {
    const auto outcome = child_outcome(finished);
    ASSERT_FALSE(outcome.has_value()) << error;
    EXPECT_EQ(outcome.error().message(), error);
  }
}

}  // namespace
}  // namespace tarnwick::mounts
