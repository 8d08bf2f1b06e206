#pragma once
// PCRE2 patterns with Unicode classes (\s, \d, \w follow Unicode), leftmost-first matching.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace tarnwick::core {

struct RegexMatch {
  std::string_view whole;
  std::vector<std::optional<std::string_view>> groups;  ///< capture 1..n; nullopt when unset
};

/// A compiled pattern. Patterns are fixed texts of the program, so a pattern that does not
/// compile is a programming error and ends the process with a message.
/// Keep instances in function-local statics so each pattern is compiled once.
class Regex {
 public:
  explicit Regex(std::string_view pattern);
  ~Regex();
  Regex(Regex&&) noexcept;
  Regex& operator=(Regex&&) noexcept;

  /// The leftmost match at or after byte offset `start`, or nothing.
  std::optional<RegexMatch> find(std::string_view subject, std::size_t start = 0) const;
  std::vector<RegexMatch> find_all(std::string_view subject) const;
  bool matches_whole(std::string_view subject) const;

 private:
  std::optional<RegexMatch> match_at(std::string_view subject, std::size_t start,
                                     uint32_t options) const;

  struct Compiled;
  std::unique_ptr<Compiled> compiled_;
};

}  // namespace tarnwick::core
