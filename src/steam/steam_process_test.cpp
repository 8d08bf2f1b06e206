#include "steam/steam_process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/sandbox.h"
#include "support/scoped_env.h"

namespace tarnwick::steam {
namespace {

using testing::Argv;

// Only processes of this program's real user count: another user's may pose as Steam.
const std::string kOwnUser = std::to_string(::getuid());
const Argv kExactName = {"-U", kOwnUser, "-x", "steam"};
const Argv kCommandLines = {"-U", kOwnUser, "-f", "steam.sh|steamwebhelper|steam -"};

/// pgrep stand-ins answer per pattern: "found" prints a pid and exits 0.
struct PgrepCase {
  const char* what;
  const char* exact_name_answer;    ///< bash: what pgrep -U <uid> -x steam does
  const char* command_line_answer;  ///< bash: what pgrep -U <uid> -f ... does
  bool running;
  std::vector<Argv> calls;
};

TEST(SteamRunning, AsksForTheExactNameThenForCommandLines) {
  const char* found = "echo 4242; exit 0";
  const char* none = "exit 1";
  const std::vector<PgrepCase> cases = {
      {"a process named steam", found, none, true, {kExactName}},
      {"only the web helper", none, found, true, {kExactName, kCommandLines}},
      {"nothing", none, none, false, {kExactName, kCommandLines}},
      {"success without output finds nothing",
       "exit 0",
       "exit 0",
       false,
       {kExactName, kCommandLines}},
      {"output with a failing status finds nothing",
       "echo 1; exit 2",
       "echo 1; exit 2",
       false,
       {kExactName, kCommandLines}},
  };
  for (const PgrepCase& c : cases) {
    testing::Sandbox sandbox;
    sandbox.stand_in_script("pgrep", std::string("if [[ $3 == -x ]]; then ") + c.exact_name_answer +
                                         "; fi\n" + c.command_line_answer + "\n");
    testing::ScopedEnv env;
    env.set("PATH", sandbox.bin_dir().string());
    EXPECT_EQ(steam_running(), c.running) << c.what;
    EXPECT_EQ(sandbox.calls("pgrep"), c.calls) << c.what;
  }
}

TEST(SteamRunning, IsFalseWhenPgrepCannotRun) {
  testing::Sandbox sandbox;
  testing::ScopedEnv env;
  env.set("PATH", sandbox.bin_dir().string());
  EXPECT_FALSE(steam_running());
}

}  // namespace
}  // namespace tarnwick::steam
