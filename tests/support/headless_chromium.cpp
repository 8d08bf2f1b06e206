/*
 * Starts a real headless Chromium through setpriv, which runs it in place, in a process group of
 * its own, with remote debugging on a loopback port found beforehand and its output sent to a log
 * in a temporary folder. A symlink named steamwebhelper gives its command line that name, and a
 * FakeProc holding only its pid, linked to the real /proc, limits discovery to this browser.
 * wait_for_shared_context polls discovery until it finds the target, the browser ends, or the time
 * runs out; the destructor kills the whole group and reaps its leader.
 */
#include "support/headless_chromium.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace tarnwick::testing {
namespace {

// A fixed path, not searched for; the symlink points here.
constexpr const char* kChromiumBinary = "/usr/lib/chromium/chromium";

[[noreturn]] void throw_system_error(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

/// A port of 127.0.0.1 that was free a moment ago: the kernel picks it for a socket that is
/// closed again at once.
std::uint16_t free_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw_system_error(errno, "socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  // errno is saved before close() can overwrite it.
  const int error = errno;
  ::close(fd);
  if (!bound) throw_system_error(error, "cannot find a free port");
  return ntohs(address.sin_port);
}

/// setpriv makes the kernel kill the browser when the test process dies without cleaning up.
std::vector<std::string> command_line(const fs::path& dir, std::uint16_t port,
                                      const fs::path& page) {
  // The debugging port is the one free_loopback_port found, and the profile folder inside the
  // temporary folder keeps this browser's state apart from any other.
  return {"setpriv",
          "--pdeathsig",
          "KILL",
          "--",
          (dir / "steamwebhelper").string(),
          "--headless",
          "--no-sandbox",
          "--disable-gpu",
          "--no-first-run",
          "--disable-background-networking",
          "--disable-component-update",
          "--disable-sync",
          "--remote-debugging-port=" + std::to_string(port),
          "--remote-allow-origins=http://127.0.0.1",
          "--user-data-dir=" + (dir / "profile").string(),
          "file://" + fs::absolute(page).string()};
}

/// Starts the command in a process group of its own, output going to `log`.
pid_t spawn_in_own_group(const std::vector<std::string>& argv, const fs::path& log) {
  // The child's stdin reads /dev/null, stdout goes to the truncated log, and stderr is a copy of
  // stdout, so both streams land in one file.
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attributes);
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  ::posix_spawnattr_setpgroup(&attributes, 0);
  std::vector<char*> args;
  // posix_spawnp needs non-const pointers; the strings in argv outlive the call.
  for (const std::string& argument : argv) args.push_back(const_cast<char*>(argument.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp searches PATH for setpriv and reports failure through its return value rather
  // than errno.
  const int error = ::posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ);
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw_system_error(error, "cannot start " + argv[0]);
  return pid;
}

bool has_ended(pid_t pid) {
  int status = 0;
  // WNOHANG returns 0 while the child runs; once it has ended this call also reaps it.
  return ::waitpid(pid, &status, WNOHANG) == pid;
}

}  // namespace

// dir_ is declared before port_, so the folder exists before the body puts the link and the log
// into it.
HeadlessChromium::HeadlessChromium(const fs::path& page) : port_(free_loopback_port()) {
  fs::create_symlink(kChromiumBinary, dir_.path() / "steamwebhelper");
  pid_ = spawn_in_own_group(command_line(dir_.path(), port_, page), dir_.path() / "chromium.log");
  // Only the pid is registered, so discovery through cef_options() sees this process and no other.
  proc_.add_real_process(pid_);
}

// dir_ goes after this, once the browser that writes into it has ended.
HeadlessChromium::~HeadlessChromium() {
  if (pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

steam::CefOptions HeadlessChromium::cef_options() const {
  return steam::CefOptions{.proc_dir = proc_.path().string()};
}

std::expected<void, std::string> HeadlessChromium::wait_for_shared_context(
    std::chrono::seconds limit) const {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto found = steam::discover_cef_target(cef_options());
    if (found) return {};
    // Checked only after a failed discovery, so the returned message carries the latest discovery
    // error along with the log.
    if (has_ended(pid_) || std::chrono::steady_clock::now() > deadline) {
      return std::unexpected("no shared context: " + found.error().message() + "\nchromium log:\n" +
                             log());
    }
    // Polls every 100 ms until the deadline.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

std::string HeadlessChromium::log() const {
  try {
    return read_file(dir_.path() / "chromium.log");
  } catch (const std::exception& error) {
    // A read failure becomes the text itself, because log() is built into error messages and must
    // not throw there.
    return error.what();
  }
}

}  // namespace tarnwick::testing
