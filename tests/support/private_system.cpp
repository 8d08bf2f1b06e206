/*
 * Gives a root-run test its own /etc and /mnt: the constructor copies /etc into a temporary
 * folder, marks the copy and makes an empty mnt folder there. launcher() yields words that start a
 * command in a new private mount namespace with both bound over the real paths; add_user and
 * launcher_as build on it. The text from machine_mount_state is compared before and after a test
 * to show the real /etc and /mnt were left alone. The text from etc_snapshot does the same for the
 * copy.
 */
#include "support/private_system.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "core/process.h"
#include "support/tool_step.h"

namespace fs = std::filesystem;

namespace tarnwick::testing {
namespace {

// The same name is spelled out in the `test -e` line of kBindThenRun, so changing one means
// changing both.
constexpr const char* kMarker = ".tarnwick-private-etc";

// Binds the copies over /etc and /mnt, then runs the rest of the words only when /etc is
// really the copy: its marker file is nowhere in the machine's own /etc.
constexpr const char* kBindThenRun = R"(set -e
/usr/bin/mount --bind "$1/etc" /etc
/usr/bin/mount --bind "$1/mnt" /mnt
test -e /etc/.tarnwick-private-etc
shift
exec "$@"
)";

void require(const std::expected<void, std::string>& step) {
  if (!step) throw std::runtime_error(step.error());
}

/// Every entry under `dir` (recursively, links not followed) as one sorted line each.
std::string listing(const fs::path& dir, bool with_details) {
  // A std::set sorts the lines, so the text does not depend on the order the directory is walked
  // in.
  std::set<std::string> lines;
  std::error_code error;
  // A folder that cannot be opened sets `error` before the first pass, so the listing of a missing
  // folder is empty rather than a throw.
  for (fs::recursive_directory_iterator entry(dir, error), end; !error && entry != end;
       entry.increment(error)) {
    std::ostringstream line;
    line << fs::relative(entry->path(), dir).string();
    struct stat status {};
    // lstat describes a link itself, not its target. The octal mode holds the file type too, e.g.
    // 100644 for a regular rw-r--r-- file. A failed lstat leaves only the path on the line.
    if (with_details && ::lstat(entry->path().c_str(), &status) == 0) {
      line << " mode=" << std::oct << status.st_mode << std::dec << " size=" << status.st_size
           << " mtime=" << status.st_mtim.tv_sec << "." << status.st_mtim.tv_nsec;
    }
    lines.insert(line.str());
  }
  std::string joined;
  for (const auto& line : lines) joined += line + "\n";
  return joined;
}

}  // namespace

std::optional<std::string> private_system_unavailable() {
  if (::geteuid() != 0) return "needs root for a private mount namespace";
  // Both a failed start and a non-zero exit of the trial /bin/true count as refused.
  auto tried = core::run_captured(
      {"/usr/bin/unshare", "--mount", "--propagation", "private", "--", "/bin/true"});
  if (!tried || !tried->succeeded()) return "unshare --mount is refused here";
  return std::nullopt;
}

std::string machine_mount_state() {
  std::ostringstream state;
  std::ifstream fstab("/etc/fstab", std::ios::binary);
  state << "/etc/fstab:\n"
        << fstab.rdbuf() << "\n/etc/systemd/system:\n"
        << listing("/etc/systemd/system", true) << "/etc credentials files:\n";
  // Only the top level of /etc is scanned, and only names starting with "tarnwick-" are listed.
  for (const auto& entry : fs::directory_iterator("/etc")) {
    if (entry.path().filename().string().starts_with("tarnwick-")) state << entry.path() << "\n";
  }
  // /mnt is listed by names only, with no modes, sizes or times.
  state << "/mnt:\n" << listing("/mnt", false);
  return state.str();
}

// A step that throws leaves the folder to root_, which removes it.
PrivateSystem::PrivateSystem() {
  // cp -a keeps modes, owners and times, and creates etc() as the copy because the destination
  // does not exist yet.
  require(run_tool_step({"cp", "-a", "/etc", etc().string()}));
  // The marker goes in only after the copy, so finding it inside the namespace proves the bind of
  // the copy took effect.
  std::ofstream(etc() / kMarker) << "the private copy of /etc of one test\n";
  fs::create_directory(mnt());
  // 0755, so a run that has dropped to a test user can still enter the folder.
  fs::permissions(mnt(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
}

Argv PrivateSystem::launcher() const {
  // "sh" becomes $0 and the root path $1; the script shifts $1 off and execs the words callers
  // append after these.
  return {"/usr/bin/unshare", "--mount", "--propagation", "private", "--",
          "/bin/sh",          "-c",      kBindThenRun,    "sh",      root_.path().string()};
}

Argv PrivateSystem::launcher_as(const TestUser& user) const {
  Argv words = launcher();
  // setpriv comes after the mounts, which need root, and replaces the ids just before the program
  // runs.
  words.insert(words.end(), {"/usr/bin/setpriv", "--reuid=" + std::to_string(user.uid),
                             "--regid=" + std::to_string(user.gid), "--clear-groups", "--"});
  return words;
}

TestUser PrivateSystem::add_user(const std::string& name) const {
  Argv argv = launcher();
  // useradd runs inside the namespace, so it edits the bound copy of /etc/passwd and never the
  // machine's.
  argv.insert(argv.end(), {"/usr/sbin/useradd", "--system", "--no-create-home", "--no-log-init",
                           "--no-user-group", "--gid", "users", "--home-dir", "/nonexistent",
                           "--shell", "/usr/sbin/nologin", name});
  require(run_tool_step(argv));
  // The copy is read from outside the namespace through etc(), the same file useradd just changed.
  std::ifstream passwd(etc() / "passwd");
  for (std::string line; std::getline(passwd, line);) {
    // name:password:uid:gid:...
    std::istringstream fields(line);
    std::string field_name, password, uid, gid;
    std::getline(fields, field_name, ':');
    std::getline(fields, password, ':');
    // std::stoul throws on a non-numeric field; the first line whose name matches is the one
    // returned.
    std::getline(fields, uid, ':');
    std::getline(fields, gid, ':');
    if (field_name == name) {
      return {.name = name,
              .uid = static_cast<uid_t>(std::stoul(uid)),
              .gid = static_cast<gid_t>(std::stoul(gid))};
    }
  }
  // Reached when the command succeeded but the copy's passwd has no line for `name`.
  throw std::runtime_error("useradd left no entry for " + name + " in " +
                           (etc() / "passwd").string());
}

std::string PrivateSystem::etc_snapshot() const { return listing(etc(), true); }

}  // namespace tarnwick::testing
