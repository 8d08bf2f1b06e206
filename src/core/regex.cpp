#define PCRE2_CODE_UNIT_WIDTH 8
#include "core/regex.h"

#include <pcre2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tarnwick::core {

struct Regex::Compiled {
  pcre2_code* code = nullptr;
  ~Compiled() { pcre2_code_free(code); }
};

Regex::Regex(Pattern literal) : compiled_(std::make_unique<Compiled>()) {
  const std::string_view pattern = literal.text();
  int error_code = 0;
  PCRE2_SIZE error_offset = 0;
  compiled_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                  PCRE2_UTF | PCRE2_UCP, &error_code, &error_offset, nullptr);
  if (compiled_->code == nullptr) {
    PCRE2_UCHAR message[256];
    pcre2_get_error_message(error_code, message, sizeof message);
    std::fprintf(stderr, "invalid pattern %.*s at %zu: %s\n", static_cast<int>(pattern.size()),
                 pattern.data(), static_cast<std::size_t>(error_offset),
                 reinterpret_cast<const char*>(message));
    std::abort();
  }
  // Machine code for the pattern matches many times faster; where it cannot be made, the
  // interpreter does the matching.
  (void)pcre2_jit_compile(compiled_->code, PCRE2_JIT_COMPLETE);
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

std::optional<RegexMatch> Regex::find(std::string_view subject, std::size_t start) const {
  return match_at(subject, start, 0);
}

std::optional<RegexMatch> Regex::match_at(std::string_view subject, std::size_t start,
                                          uint32_t options) const {
  if (start > subject.size()) return std::nullopt;
  std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
      pcre2_match_data_create_from_pattern(compiled_->code, nullptr), pcre2_match_data_free);
  const auto run_match = [&](uint32_t extra_options) {
    return pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                       subject.size(), start, options | extra_options, data.get(), nullptr);
  };
  int count = run_match(0);
  // Machine code keeps its backtracking on a small stack of its own; where that runs out (or
  // anything else fails it), the interpreter gives the answer it always gave.
  if (count < 0 && count != PCRE2_ERROR_NOMATCH) count = run_match(PCRE2_NO_JIT);
  // Invalid UTF-8 in the subject makes pcre2_match fail, which reads as "no match".
  if (count <= 0) return std::nullopt;

  const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data.get());
  uint32_t group_count = 0;
  pcre2_pattern_info(compiled_->code, PCRE2_INFO_CAPTURECOUNT, &group_count);
  RegexMatch match{subject.substr(offsets[0], offsets[1] - offsets[0]), {}};
  for (uint32_t group = 1; group <= group_count; ++group) {
    PCRE2_SIZE begin = offsets[2 * group];
    if (static_cast<int>(group) >= count || begin == PCRE2_UNSET) {
      match.groups.emplace_back(std::nullopt);
    } else {
      match.groups.emplace_back(subject.substr(begin, offsets[2 * group + 1] - begin));
    }
  }
  return match;
}

std::vector<RegexMatch> Regex::find_all(std::string_view subject) const {
  std::vector<RegexMatch> matches;
  std::size_t start = 0;
  while (auto match = find(subject, start)) {
    std::size_t end =
        static_cast<std::size_t>(match->whole.data() - subject.data()) + match->whole.size();
    matches.push_back(std::move(*match));
    if (matches.back().whole.empty()) {
      // An empty match would repeat forever: step over one whole UTF-8 character.
      ++end;
      while (end < subject.size() && (static_cast<unsigned char>(subject[end]) & 0xC0) == 0x80)
        ++end;
    }
    start = end;
  }
  return matches;
}

bool Regex::matches_whole(std::string_view subject) const {
  return match_at(subject, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED).has_value();
}

}  // namespace tarnwick::core
