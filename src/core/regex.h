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

/// A compiled pattern. Patterns are fixed texts of the program: Pattern takes nothing but a
/// string literal, so no text read at run time ever becomes one. A pattern that does not
/// compile is therefore a programming error, not an input to report: it ends the process with
/// a message the first time its function runs, which that function's unit tests do.
/// Keep instances in function-local statics so each pattern is compiled once.
class Regex {
 public:
  /// The text of a pattern, made from a string literal at compile time only.
  class Pattern {
   public:
    template <std::size_t Size>
    consteval Pattern(const char (&literal)[Size])  // NOLINT: written as the literal itself
        : text_(literal, Size - 1) {}
    std::string_view text() const { return text_; }

   private:
    std::string_view text_;
  };

  explicit Regex(Pattern pattern);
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
