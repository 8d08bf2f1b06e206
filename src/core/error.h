#pragma once
// Errors as values: what went wrong as a kind a caller may decide on, and the message people
// read. A fallible function returns Result<T>; TRY passes an error up in one line.

#include <cstdint>
#include <expected>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace tarnwick::core {

/// What a caller can decide on. Most errors are plain failures: a kind of its own exists only
/// where some caller takes a different path for it, never to be matched on message words.
enum class ErrorKind {
  failed,         ///< the operation did not succeed; the message says why
  not_mounted,    ///< the path lies on a volume with nothing mounted on its mount path
  not_runnable,   ///< exec found no such program, or one it may not run (ENOENT, EACCES)
  shared,         ///< the folder is used by other games as well
  silent,         ///< a share stopped answering while work on it ran (core/watched_child)
  unread_games,   ///< Lutris's games could not be read at all: a removal's report names no game
  unsafe_folder,  ///< the folder fails the safety rule; the detail says how (storage/folder_safety)
};

class Error {
 public:
  explicit Error(std::string message) : Error(ErrorKind::failed, std::move(message)) {}
  Error(ErrorKind kind, std::string message) : kind_(kind), message_(std::move(message)) {}
  /// An error with a number a caller needs besides its kind, such as where in a file a fault
  /// lies. What the number means is the failing function's to say: it is read back through a
  /// typed accessor next to that function, never by core.
  Error(ErrorKind kind, std::string message, std::uint64_t detail)
      : kind_(kind), message_(std::move(message)), detail_(detail) {}

  ErrorKind kind() const noexcept { return kind_; }
  const std::string& message() const noexcept { return message_; }
  std::optional<std::uint64_t> detail() const noexcept { return detail_; }

  /// The same error with `context` put before its message, as in "reading x: " + message.
  Error prefixed(std::string_view context) const& {
    Error error = *this;
    error.message_.insert(0, context);
    return error;
  }

  bool operator==(const Error&) const = default;

 private:
  ErrorKind kind_;
  std::string message_;
  std::optional<std::uint64_t> detail_;
};

/// Tests and logs show an error as its message.
inline std::ostream& operator<<(std::ostream& out, const Error& error) {
  return out << error.message();
}

template <typename T = void>
using Result = std::expected<T, Error>;

/// `return fail("...")` ends a function that returns a Result with a failure.
inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}
inline std::unexpected<Error> fail(ErrorKind kind, std::string message) {
  return std::unexpected(Error(kind, std::move(message)));
}
inline std::unexpected<Error> fail(ErrorKind kind, std::string message, std::uint64_t detail) {
  return std::unexpected(Error(kind, std::move(message), detail));
}

namespace try_detail {

/// The value of an expected that holds one, moved out (nothing for Result<void>). A plain
/// function rather than operator*, which is [[nodiscard]]: a TRY whose value is not needed
/// would otherwise be a warning.
template <typename Expected>
auto value_of(Expected&& expected) {
  if constexpr (!std::is_void_v<typename std::remove_cvref_t<Expected>::value_type>) {
    return *std::forward<Expected>(expected);
  }
}

}  // namespace try_detail

}  // namespace tarnwick::core

/// Evaluates an expected value: on an error, returns that error from the calling function;
/// otherwise the expression's value is the result (void for Result<void>). A GNU statement
/// expression, which g++ and clang both support; __extension__ keeps -Wpedantic quiet.
#define TRY(expression)                                                                         \
  __extension__({                                                                               \
    auto&& tarnwick_try_result_ = (expression);                                                 \
    if (!tarnwick_try_result_) return std::unexpected(std::move(tarnwick_try_result_).error()); \
    ::tarnwick::core::try_detail::value_of(std::move(tarnwick_try_result_));                    \
  })
