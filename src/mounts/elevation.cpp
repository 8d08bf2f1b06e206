#include "mounts/elevation.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "core/file_io.h"
#include "core/interrupt_cleanup.h"
#include "core/paths.h"
#include "core/process.h"
#include "core/replaceable_path.h"
#include "core/unique_fd.h"
#include "mounts/pending_mount.h"
#include "mounts/pkexec_command.h"

namespace tarnwick::mounts {
namespace {

namespace fs = std::filesystem;

core::Result<void> make_private_dir(const std::string& config_dir) {
  TRY(core::create_folders(config_dir));
  std::error_code error;
  fs::permissions(config_dir, fs::perms::owner_all, error);
  if (error) return core::fail("chmod " + config_dir + ": " + error.message());
  return {};
}

/// A byte copy of the running program in the configuration folder, which pkexec can start.
core::Result<std::string> stage_program(const fs::path& running, const std::string& config_dir) {
  std::error_code error;
  const std::string staged = core::join_path(config_dir, "tarnwick-storage");
  fs::copy_file(running, staged, fs::copy_options::overwrite_existing, error);
  if (error) return core::fail("stage binary: " + error.message());
  fs::permissions(staged,
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  error);
  if (error) return core::fail(error.message());
  return staged;
}

/// What pkexec runs as root: the running program itself when its user cannot change it (as
/// installed by the package), else a staged copy. A program the user can change, run as root,
/// would be any of the user's processes run as root.
core::Result<ElevatedProgram> program_to_elevate(const std::string& config_dir) {
  std::error_code error;
  const fs::path running = fs::read_symlink("/proc/self/exe", error);
  if (error) return core::fail("current_exe: " + error.message());
  if (!core::replaceable_by(running.string(), ::getuid())) return ElevatedProgram{running.string()};
  return ElevatedProgram{.path = TRY(stage_program(running, config_dir)), .staged = true};
}

core::Result<core::Json> run_elevated(const std::string& config_dir,
                                      core::InterruptCleanup& cleanup) {
  const ElevatedProgram program = TRY(program_to_elevate(config_dir));
  const std::string pending_path = pending_mount_path(config_dir);
  const core::UniqueFd pending(::open(pending_path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!pending.is_open()) {
    return core::fail("reopen " + pending_path + ": " + core::system_error_text(errno));
  }
  auto finished = core::run_captured_with_stdin_fd(pkexec_argv(program), pending.get(),
                                                   [&](pid_t pid) { cleanup.watch_child(pid); });
  if (!finished) {
    return core::fail("pkexec is not available; install polkit or create the mount yourself");
  }
  return child_outcome(*finished);
}

}  // namespace

core::Result<core::Json> elevate_install_mount(const core::Json& request,
                                               const std::string& config_dir) {
  TRY(make_private_dir(config_dir));
  // The file may hold an SMB password in the clear: it goes as soon as the child is done
  // with it, also when the child failed or never ran, or when this run is told to stop while
  // the password dialog waits (pkexec gets the signal too, so the dialog goes with it).
  core::InterruptCleanup cleanup(pending_mount_path(config_dir));
  const core::Json handed = hand_over_request(request, config_dir, ::getuid(), ::getgid());
  TRY(write_pending_mount(config_dir, handed));
  return run_elevated(config_dir, cleanup);
}

}  // namespace tarnwick::mounts
