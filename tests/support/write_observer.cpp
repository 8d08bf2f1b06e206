#include "support/write_observer.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>

namespace tarnwick::testing {
namespace {

// A child that has not written for this long is taken to hang, and is killed.
constexpr int kQuietMilliseconds = 20000;

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

/// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

/// A filter that hands every write of this architecture to a listener and lets all else pass.
int install_write_listener() {
  std::array<sock_filter, 9> code = {{
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_write, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pwrite64, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_writev, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
  }};
  sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
  return static_cast<int>(
      ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
}

/// One byte of data with room for one descriptor beside it, as SCM_RIGHTS carries it.
class FdMessage {
 public:
  FdMessage() {
    message_.msg_iov = &data_;
    message_.msg_iovlen = 1;
    message_.msg_control = control_.data();
    message_.msg_controllen = control_.size();
  }
  FdMessage(const FdMessage&) = delete;
  FdMessage& operator=(const FdMessage&) = delete;

  msghdr* get() { return &message_; }

 private:
  char byte_ = 0;
  iovec data_{&byte_, 1};
  alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(int))> control_{};
  msghdr message_{};
};

bool send_fd(int socket, int fd) {
  FdMessage message;
  cmsghdr* header = CMSG_FIRSTHDR(message.get());
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  return ::sendmsg(socket, message.get(), 0) == 1;
}

/// The descriptor the child sent, or -1 when it sent none (it could not install the filter).
int receive_fd(int socket) {
  FdMessage message;
  if (::recvmsg(socket, message.get(), MSG_CMSG_CLOEXEC) != 1) return -1;
  cmsghdr* header = CMSG_FIRSTHDR(message.get());
  if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return -1;
  int fd = -1;
  std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
  return fd;
}

/// The child: installs the filter, hands the listener over, then works. Never returns.
[[noreturn]] void run_watched(int socket, const std::function<bool()>& work) {
  const int listener = install_write_listener();
  if (listener < 0 || !send_fd(socket, listener)) ::_exit(3);
  ::close(listener);
  ::close(socket);
  ::_exit(work() ? 0 : 1);
}

/// The file behind the descriptor the held write goes to, when it is a regular file.
std::optional<ObservedWrite> look_at(pid_t pid, std::uint64_t fd) {
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  struct stat status {};
  if (::stat(link.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  std::error_code error;
  std::string path = std::filesystem::read_symlink(link, error).string();
  return ObservedWrite{.path = path, .mode = status.st_mode & 07777};
}

/// Answers every held write after looking at its file, until the child has gone.
std::expected<std::vector<ObservedWrite>, std::string> watch(int listener) {
  std::vector<ObservedWrite> writes;
  for (;;) {
    pollfd polled{.fd = listener, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&polled, 1, kQuietMilliseconds);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return std::unexpected(errno_text("poll"));
    if (ready == 0) return std::unexpected("the watched child stopped writing and did not end");
    if ((polled.revents & POLLIN) == 0) return writes;  // POLLHUP: no task is left to watch

    seccomp_notif request{};
    if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) {
      if (errno == EINTR || errno == ENOENT) continue;  // ENOENT: the writer died meanwhile
      return std::unexpected(errno_text("receive a held write"));
    }
    if (auto seen = look_at(static_cast<pid_t>(request.pid), request.data.args[0])) {
      writes.push_back(std::move(*seen));
    }
    seccomp_notif_resp response{};
    response.id = request.id;
    response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
    if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response) != 0 && errno != ENOENT) {
      return std::unexpected(errno_text("release a held write"));
    }
  }
}

/// The child's exit status, or -1 when a signal ended it.
int reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::optional<std::string> write_observation_unavailable() {
  auto observed = observe_writes([] { return true; });
  if (!observed) return "writes cannot be observed here: " + observed.error();
  return std::nullopt;
}

std::expected<std::vector<ObservedWrite>, std::string> observe_writes(
    const std::function<bool()>& work) {
  std::array<int, 2> sockets{};
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sockets.data()) != 0) {
    return std::unexpected(errno_text("socketpair"));
  }
  const pid_t pid = ::fork();
  if (pid < 0) return std::unexpected(errno_text("fork"));
  if (pid == 0) {
    ::close(sockets[0]);
    run_watched(sockets[1], work);
  }
  ::close(sockets[1]);
  const Fd parent_end{sockets[0]};
  const Fd listener{receive_fd(parent_end.fd)};
  if (listener.fd < 0) {
    reap(pid);
    return std::unexpected("no seccomp listener (the kernel needs user notification)");
  }

  auto writes = watch(listener.fd);
  if (!writes) ::kill(pid, SIGKILL);
  const int status = reap(pid);
  if (writes && status != 0) return std::unexpected("the watched work failed");
  return writes;
}

}  // namespace tarnwick::testing
