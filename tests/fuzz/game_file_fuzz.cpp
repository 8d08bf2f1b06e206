// A Lutris game file: its exe and prefix as Lutris reads them (the quick reading of the plain
// shape giving what parsing gives), and a move's rewrite of it (which only passes over texts that
// name nothing). The
// rewrite of a YAML file must succeed, stay YAML and leave no value holding the old folder, so
// that rewriting it again changes nothing. (Text that is no YAML is rewritten as text, and the
// quotes of a new path may well turn it into YAML. A text of 400 bytes cannot grow a key past
// YAML's 1024 characters, where the rewrite rightly refuses.)

#include "fuzz_input.h"
#include "lutris/game_files.h"
#include "lutris/plain_game_section.h"
#include "lutris/yaml_document.h"
#include "migration/game_file_rewrite.h"
#include "storage/path_spelling.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  // Passing over some prefix values exercises the search for a later line.
  const auto values = lutris::game_file_values(
      text, [](std::string_view prefix) { return prefix.starts_with('/'); });
  if (values.exe) storage::clean_path(*values.exe);
  if (values.prefix) storage::clean_path(*values.prefix);
  if (auto plain = lutris::read_plain_game_section(text)) {
    const auto parsed =
        lutris::parsed_game_file_values(text, [](std::string_view) { return true; });
    fuzz::require(parsed.exe == plain->exe && parsed.prefix == plain->prefix,
                  "the quick reading differs from the parsed one");
  }
  constexpr std::string_view kOld = "/games/Foo";
  constexpr std::string_view kNew = "/mnt/Caf\xc3\xa9 \"x\": #y";
  const auto rewritten = migration::rewrite_game_text(text, kOld, kNew);
  if (!migration::may_name_folder(text, kOld)) {
    fuzz::require(!migration::value_naming(text, kOld) && rewritten && *rewritten == text,
                  "a text passed over as naming nothing names the folder");
  }
  if (!lutris::parse_yaml(text) || (!rewritten && size > 400)) return 0;
  fuzz::require(rewritten.has_value(), "the rewrite of a YAML text failed");
  const auto again = migration::rewrite_game_text(*rewritten, kOld, kNew);
  fuzz::require(again && *again == *rewritten, "a value still holds the old folder");
  return 0;
}
