// lsblk's JSON output: the device tree, the inherited attributes and the offered partitions.

#include "core/json_output.h"
#include "fuzz_input.h"
#include "storage/disk_probe.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::set<std::string> permanent = {"/mnt/games"};
  for (const storage::DiskEntry& disk :
       storage::parse_disks(fuzz::as_text(data, size), permanent)) {
    core::to_json_text(storage::to_json(disk));
  }
  return 0;
}
