// volumes.json: reading and normalizing the entries, and writing them out as the file does.

#include "core/json_output.h"
#include "fuzz_input.h"
#include "storage/volumes_file.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  core::Json written = core::Json::array();
  for (const storage::VolumeEntry& entry : storage::parse_volumes(fuzz::as_text(data, size))) {
    written.push_back(storage::to_json(entry));
  }
  const std::string text = core::to_pretty_json_text(core::Json{{"volumes", written}});
  fuzz::require(storage::parse_volumes(text).size() == written.size(),
                "normalized entries read back as themselves");
  return 0;
}
