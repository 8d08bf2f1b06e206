// rsync's --info=progress2 status lines, split as the copy splits them.

#include "fuzz_input.h"
#include "migration/rsync_progress.h"

using namespace tarnwick;

// Each line is checked on its own, so a percentage that comes out negative from any single line
// fails the run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest = fuzz::as_text(data, size);
  while (!rest.empty()) {
    // Either separator ends a line, since progress updates rewrite their line with a carriage
    // return; npos makes substr take all that is left.
    const std::size_t end = rest.find_first_of("\r\n");
    const auto percent = migration::rsync_percent(rest.substr(0, end));
    fuzz::require(!percent || *percent >= 0, "a percentage is never negative");
    // Once no separator is left the view becomes empty and the loop ends; back-to-back separators,
    // as in "\r\n", yield empty lines that are passed in too.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return 0;
}
