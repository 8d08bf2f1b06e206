// `volumes [list|discover|probe|save|install-mount]`.

#include <unistd.h>

#include <cerrno>
#include <optional>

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

/// All of standard input as UTF-8 text; nothing on a read error or invalid text.
std::optional<std::string> read_stdin_text() {
  std::string text;
  char buffer[65536];
  while (true) {
    ssize_t count = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    text.append(buffer, static_cast<std::size_t>(count));
  }
  if (!core::is_valid_utf8(text)) return std::nullopt;
  return text;
}

ExitStatus report_error(const core::Error& error) {
  core::write_error_line(error.message());
  return ExitStatus::failure;
}

ExitStatus finish(const core::Result<core::Json>& result) {
  if (!result) return report_error(result.error());
  core::emit_event(*result);
  return ExitStatus::success;
}

ExitStatus run_save() {
  auto input = read_stdin_text();
  if (!input) {
    core::write_error_line("failed to read stdin for volumes save");
    return ExitStatus::failure;
  }
  auto lock = lock_for_writing("volumes save", {});
  if (!lock) return report_error(lock.error());
  auto saved = storage::save_volumes_report(core::storage_config_dir(), *input);
  if (saved && saved->broken_copy) {
    core::write_diagnostic_line("volumes.json could not be read as volumes; kept it as " +
                                *saved->broken_copy);
  }
  if (!saved) return report_error(saved.error());
  return finish(saved->report);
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

ExitStatus run_install_mount() {
  auto input = read_stdin_text();
  if (!input) {
    core::write_error_line("failed to read stdin for volumes install-mount");
    return ExitStatus::failure;
  }
  auto request = mounts::parse_mount_request(*input);
  if (!request) return report_error(request.error());
  // Taken by every run, the root copy pkexec starts included: pkexec gives that copy root's own
  // home, so its lock is root's, which its parent does not hold; the parent holds the user's
  // while it waits, so the user's files are never written by both at once.
  auto lock = lock_for_writing("volumes install-mount", {});
  if (!lock) return report_error(lock.error());
  return finish(install_mount_as_needed(*request));
}

}  // namespace

ExitStatus run_volumes_command(Words words) {
  std::string action = words.empty() ? "list" : words[0];
  if (action == "list") return finish(storage::list_volumes_report(core::storage_config_dir()));
  if (action == "save") return run_save();
  if (action == "install-mount") return run_install_mount();
  if (action == "discover")
    return finish(storage::discover_volumes_report(core::storage_config_dir()));
  if (action == "probe") return finish(storage::probe_volumes_report(core::storage_config_dir()));
  core::write_error_line("volumes subcommand must be list|discover|probe|save|install-mount, got " +
                         action);
  return ExitStatus::failure;
}

}  // namespace tarnwick::cli
