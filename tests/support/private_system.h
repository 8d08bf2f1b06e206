#pragma once
// A private view of the system for tests that run the program as root: in a mount namespace of
// its own, /etc is a copy of the machine's and /mnt an empty folder, so the machine's own /etc
// and /mnt are never written, whatever the program does.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace tarnwick::testing {

/// Why a private mount namespace cannot be made here (not root, unshare refused), or nothing.
std::optional<std::string> private_system_unavailable();

/// Skips the current test when no private mount namespace can be made. The empty branch keeps a
/// following `else` from binding to the macro's `if`.
#define TARNWICK_REQUIRE_PRIVATE_SYSTEM()                                                     \
  if (const auto tarnwick_private_reason = ::tarnwick::testing::private_system_unavailable(); \
      !tarnwick_private_reason) {                                                             \
  } else                                                                                      \
    GTEST_SKIP() << *tarnwick_private_reason

/// A real user of the private /etc, made by useradd.
struct TestUser {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;  ///< the primary group, "users", which differs from the user id
};

/// What the machine's own /etc and /mnt hold where the installer writes: /etc/fstab, the
/// entries under /etc/systemd/system, the credentials files in /etc and the folders in /mnt.
/// Equal before and after a test shows the test left them alone.
std::string machine_mount_state();

/// The copy of /etc and the folder standing in for /mnt live in a temporary folder, removed on
/// destruction. Setup failures throw, so the test stops right there.
class PrivateSystem {
 public:
  PrivateSystem();
  PrivateSystem(const PrivateSystem&) = delete;
  PrivateSystem& operator=(const PrivateSystem&) = delete;

  /// Where the namespace's /etc and /mnt are, seen from outside it.
  std::filesystem::path etc() const { return root_.path() / "etc"; }
  std::filesystem::path mnt() const { return root_.path() / "mnt"; }

  /// The words that start a program inside a new private namespace, as root: the program and
  /// its arguments follow them. A run whose /etc is not the copy never reaches the program.
  Argv launcher() const;

  /// launcher(), then the user's ids instead of root's, without supplementary groups.
  Argv launcher_as(const TestUser& user) const;

  /// Adds a system user with useradd inside the namespace (so only the copy changes), in the
  /// group "users", without a home folder.
  TestUser add_user(const std::string& name) const;

  /// Every entry under the copy of /etc with its type, mode, size and modification time: equal
  /// texts mean nothing was written there.
  std::string etc_snapshot() const;

 private:
  TempFolder root_{"tarnwick-system-"};
};

}  // namespace tarnwick::testing
