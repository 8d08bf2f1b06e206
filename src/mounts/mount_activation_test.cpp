#include "mounts/mount_activation.h"

#include <gtest/gtest.h>

#include "support/sandbox.h"
#include "support/scoped_env.h"

namespace tarnwick::mounts {
namespace {

TEST(RunActivationStep, AFailureNamesTheCommandAndItsFirstLineOfOutput) {
  struct Case {
    std::vector<std::string> argv;
    std::string error;  ///< empty: the step succeeded
  };
  // Cases show a leading blank line skipped and spaces trimmed, standard output used when standard
  // error is empty, an invalid byte, a bare exit status, a signal, and a program that cannot be
  // started.
  const Case cases[] = {
      {{"true"}, ""},
      {{"sh", "-c", "printf '\\n  first line  \\nsecond line\\n' >&2; echo out; exit 3"},
       "sh -c printf '\\n  first line  \\nsecond line\\n' >&2; echo out; exit 3 failed: first "
       "line"},
      {{"sh", "-c", "echo only on stdout; exit 1"},
       "sh -c echo only on stdout; exit 1 failed: only on stdout"},
      {{"sh", "-c", "printf '\\377\\n' >&2; exit 1"},
       "sh -c printf '\\377\\n' >&2; exit 1 failed: \ufffd"},
      {{"false"}, "false failed: exit status 1"},
      {{"sh", "-c", "kill -9 $$"}, "sh -c kill -9 $$ failed: killed by signal 9"},
      {{"tarnwick-test-no-such-program", "x"},
       "tarnwick-test-no-such-program x failed: No such file or directory"},
  };
  for (const auto& [argv, error] : cases) {
    const auto ran = run_activation_step(argv);
    EXPECT_EQ(ran.has_value() ? "" : ran.error().message(), error) << argv.back();
  }
}

/// systemctl is a recording stand-in: this machine's own systemd is not to be told anything.
class ActivateMount : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.prepend_path(sandbox_.bin_dir());
    sandbox_.stand_in("systemctl", "");
  }

  std::string error_of(Activation activation, const std::string& where) {
    const auto activated = activate_mount(activation, "mnt-games", where);
    return activated.has_value() ? "" : activated.error().message();
  }

  testing::Sandbox sandbox_;
  testing::ScopedEnv env_;
};

TEST_F(ActivateMount, AFailedReloadEndsItBeforeTheMountIsStarted) {
  sandbox_.stand_in("systemctl", "", 1, "Failed to reload daemon: Access denied\n");
  EXPECT_EQ(error_of(Activation::automount_unit, "/mnt/games"),
            "systemctl daemon-reload failed: Failed to reload daemon: Access denied");
  EXPECT_EQ(sandbox_.calls("systemctl"), std::vector<testing::Argv>({{"daemon-reload"}}));
}

TEST_F(ActivateMount, TheAutomountUnitIsEnabledAndItsFailureTold) {
  EXPECT_EQ(error_of(Activation::automount_unit, "/mnt/games"), "");
  // The script succeeds for every call except enable, so the reload still passes on the second
  // run.
  sandbox_.stand_in_script("systemctl", R"sh([ "$1" = enable ] || exit 0
echo "Failed to enable unit: Unit file mnt-games.automount is masked." >&2
exit 1)sh");
  EXPECT_EQ(error_of(Activation::automount_unit, "/mnt/games"),
            "systemctl enable --now mnt-games.automount failed: Failed to enable unit: Unit file "
            "mnt-games.automount is masked.");
  const testing::Argv reload{"daemon-reload"}, enable{"enable", "--now", "mnt-games.automount"};
  // Both runs are recorded in order, the reload always before the enable.
  EXPECT_EQ(sandbox_.calls("systemctl"),
            std::vector<testing::Argv>({reload, enable, reload, enable}));
}

// The real mount: a folder no /etc/fstab line names is refused, and one with a file system on
// it already is left as it is rather than reported as a failure.
TEST_F(ActivateMount, TheFstabLineIsMountedUnlessSomethingIsMountedThere) {
  // Not a mount point, so the real mount runs and fails; only the start of its message is fixed.
  const std::string unlisted = (sandbox_.root() / "unlisted").string();
  EXPECT_TRUE(error_of(Activation::fstab_line, unlisted)
                  .starts_with("mount " + unlisted + " failed: mount: "));
  // /proc is already mounted, so mount is not run and the call succeeds.
  EXPECT_EQ(error_of(Activation::fstab_line, "/proc"), "");
}

}  // namespace
}  // namespace tarnwick::mounts
