// A Lutris game file: the first indented exe and prefix lines, in conventional form.

#include "fuzz_input.h"
#include "lutris/game_files.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Passing over some prefix values exercises the search for a later line.
  const auto values = lutris::scan_game_file(
      fuzz::as_text(data, size), [](std::string_view prefix) { return prefix.starts_with('/'); });
  if (values.exe) lutris::conventional_path(*values.exe);
  if (values.prefix) lutris::conventional_path(*values.prefix);
  return 0;
}
