// findmnt's JSON output: the mount tree flattened, parents before children.

#include "core/json_output.h"
#include "fuzz_input.h"
#include "storage/mounted_filesystems.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Arbitrary text is parsed; fstype is checked only when present and a string, as fuzzed JSON may
  // give any type or no key at all.
  for (const core::Json& filesystem : storage::parse_filesystems(fuzz::as_text(data, size))) {
    const auto fstype = filesystem.find("fstype");
    if (fstype != filesystem.end() && fstype->is_string()) {
      storage::is_pseudo_filesystem(fstype->get_ref<const std::string&>());
    }
  }
  return 0;
}
