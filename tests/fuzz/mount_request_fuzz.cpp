// The request of `volumes install-mount` on standard input: parsing and normalizing it, and
// the label the unit descriptions show.

#include "fuzz_input.h"
#include "mounts/mount_request.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto raw = mounts::parse_mount_request(fuzz::as_text(data, size));
  if (!raw) return 0;
  const mounts::MountRequest request = mounts::normalize_mount_request(*raw);
  const auto label = raw->find("label");
  mounts::mount_label(label == raw->end() ? core::Json() : *label, request.where);
  return 0;
}
