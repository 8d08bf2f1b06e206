#pragma once
// Text written to a running child's standard input without ever making the writer wait: it is
// sent in blocks (a send per short text would cost more than the text), and what the child
// has not taken yet is kept and sent with the next block, or by finish_inputs. It
// goes through a socket pair rather than a pipe, so that writing to a child that has ended
// fails instead of raising SIGPIPE, which ends this program.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/unique_fd.h"

namespace tarnwick::core {

class ChildInput {
 public:
  /// An input without a child: writes to it are dropped.
  ChildInput() = default;

  /// A new input, with `child_end` set to the descriptor to give the child as its standard
  /// input (close-on-exec, like every descriptor the program opens for others).
  static Result<ChildInput> open(UniqueFd& child_end);

  /// Adds `text` after anything still waiting, and sends as much as the child takes now once a
  /// block has gathered. Once the child has ended (or never started), everything is dropped.
  void write(std::string_view text);

  /// True while text waits for the child to take it.
  bool has_unsent() const { return sent_ < unsent_.size(); }

  /// Closes our end: the child reads to the end of what it was sent, then sees the end.
  void close();

 private:
  friend void finish_inputs(const std::vector<ChildInput*>& inputs,
                            const std::function<bool(std::size_t)>& child_gone);

  /// Sends what the child takes now; drops it all once the child is gone.
  void send_unsent();

  UniqueFd fd_;
  std::string unsent_;
  std::size_t sent_ = 0;  ///< the part of `unsent_` already sent
};

/// Sends what each input still holds, waiting until its child takes it, all inputs at once so
/// that one child that reads slowly holds up no other; then closes them all. An input whose
/// child has ended, or for which `child_gone(index)` says the child is no longer waited for
/// (one killed while stuck in the kernel may keep its end open), is dropped.
void finish_inputs(const std::vector<ChildInput*>& inputs,
                   const std::function<bool(std::size_t index)>& child_gone);

}  // namespace tarnwick::core
