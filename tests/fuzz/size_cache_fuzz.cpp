// game-sizes.json: parsing the cache, and its text reading back as the same cache.

#include "fuzz_input.h"
#include "lutris/size_cache_file.h"

using namespace tarnwick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto cache = lutris::parse_cache(fuzz::as_text(data, size));
  if (!cache) return 0;
  auto again = lutris::parse_cache(lutris::cache_file_text(*cache));
  fuzz::require(again && again->entries == cache->entries && again->pending == cache->pending,
                "a cache's text reads back as the same cache");
  return 0;
}
