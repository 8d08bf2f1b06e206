#include "core/child_input.h"

#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>

namespace tarnwick::core {
namespace {

/// Text gathered before a send; a child reading through stdio asks for this much at a time.
constexpr std::size_t kBlockSize = 4096;

}  // namespace

Result<ChildInput> ChildInput::open(UniqueFd& child_end) {
  std::array<int, 2> fds{};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds.data()) != 0) {
    return fail(system_error_text(errno));
  }
  ChildInput input;
  input.fd_.reset(fds[0]);
  child_end.reset(fds[1]);
  // The child only reads: a shut write side keeps it from ever blocking on this end.
  ::shutdown(fds[1], SHUT_WR);
  return input;
}

void ChildInput::write(std::string_view text) {
  if (!fd_.is_open()) return;
  if (sent_ > 0 && !has_unsent()) {
    unsent_.clear();
    sent_ = 0;
  }
  unsent_.append(text);
  if (unsent_.size() - sent_ >= kBlockSize) send_unsent();
}

void ChildInput::send_unsent() {
  while (fd_.is_open() && has_unsent()) {
    const ssize_t sent = ::send(fd_.get(), unsent_.data() + sent_, unsent_.size() - sent_,
                                MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent >= 0) {
      sent_ += static_cast<std::size_t>(sent);
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      return;
    } else if (errno != EINTR) {
      close();  // the child has ended: nobody will read the rest
    }
  }
}

void ChildInput::close() {
  fd_.reset();
  unsent_.clear();
  sent_ = 0;
}

void finish_inputs(const std::vector<ChildInput*>& inputs,
                   const std::function<bool(std::size_t index)>& child_gone) {
  // How often the children given up on are looked for while waiting.
  constexpr int kLookAgainMs = 100;
  for (;;) {
    std::vector<pollfd> waiting;
    for (std::size_t index = 0; index < inputs.size(); ++index) {
      ChildInput& input = *inputs[index];
      if (child_gone(index)) input.close();
      input.send_unsent();
      if (input.has_unsent()) {
        waiting.push_back(pollfd{.fd = input.fd_.get(), .events = POLLOUT, .revents = 0});
      }
    }
    if (waiting.empty()) break;
    if (::poll(waiting.data(), waiting.size(), kLookAgainMs) < 0 && errno != EINTR) break;
  }
  for (ChildInput* input : inputs) input->close();
}

}  // namespace tarnwick::core
