// `volumes [list|discover|probe|save|install-mount]`.

#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "cli/command_lock.h"
#include "cli/commands.h"
#include "core/error.h"
#include "core/json_output.h"
#include "core/locations.h"
#include "core/text.h"
#include "mounts/elevation.h"
#include "mounts/install_mount.h"
#include "mounts/mount_request.h"
#include "storage/permanent_mounts.h"
#include "storage/volumes_report.h"

namespace tarnwick::cli {

using core::ExitStatus;
namespace {

/// All of standard input as UTF-8 text; an error naming `command` on a read error or invalid text.
core::Result<std::string> read_stdin_text(std::string_view command) {
  const auto unreadable = [&] {
    return core::fail("failed to read stdin for " + std::string(command));
  };
  std::string text;
  char buffer[65536];
  while (true) {
    ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      return unreadable();
    }
    text.append(buffer, static_cast<std::size_t>(count));
  }
  if (!core::is_valid_utf8(text)) return unreadable();
  return text;
}

core::Result<ExitStatus> finish(const core::Result<core::Json>& result) {
  core::emit_event(TRY(result));
  return ExitStatus::success;
}

core::Result<ExitStatus> run_save() {
  const std::string input = TRY(read_stdin_text("volumes save"));
  const core::WriterLock lock = TRY(lock_for_writing("volumes save", {}));
  auto saved = storage::save_volumes_report(core::storage_config_dir(), input);
  if (saved && saved->broken_copy) {
    core::write_diagnostic_line("volumes.json could not be read as volumes; kept it as " +
                                *saved->broken_copy);
  }
  return finish(TRY(std::move(saved)).report);
}

/// As root the mount is installed here; otherwise a copy of this program does it through pkexec.
core::Result<core::Json> install_mount_as_needed(const core::Json& request) {
  if (::geteuid() == 0) {
    const mounts::SystemPaths system{.unit_dir = storage::kSystemdUnitDir,
                                     .fstab_path = storage::kFstabPath,
                                     .credentials_dir = "/etc"};
    return mounts::install_mount(request, system, core::storage_config_dir());
  }
  return mounts::elevate_install_mount(request, core::storage_config_dir());
}

core::Result<ExitStatus> run_install_mount() {
  const std::string input = TRY(read_stdin_text("volumes install-mount"));
  const core::Json request = TRY(mounts::parse_mount_request(input));
  // Taken by every run, the root copy pkexec starts included: pkexec gives that copy root's own
  // home, so its lock is root's, which its parent does not hold; the parent holds the user's
  // while it waits, so the user's files are never written by both at once.
  const core::WriterLock lock = TRY(lock_for_writing("volumes install-mount", {}));
  return finish(install_mount_as_needed(request));
}

}  // namespace

core::Result<ExitStatus> run_volumes_command(Words words) {
  std::string action = words.empty() ? "list" : words[0];
  if (action == "list") return finish(storage::list_volumes_report(core::storage_config_dir()));
  if (action == "save") return run_save();
  if (action == "install-mount") return run_install_mount();
  if (action == "discover")
    return finish(storage::discover_volumes_report(core::storage_config_dir()));
  if (action == "probe") return finish(storage::probe_volumes_report(core::storage_config_dir()));
  return core::fail("volumes subcommand must be list|discover|probe|save|install-mount, got " +
                    action);
}

}  // namespace tarnwick::cli
