// In-process hot paths: writing JSON lines, Unicode trimming and volume normalization, and
// flattening a large findmnt listing.

#include <benchmark/benchmark.h>

#include "core/json_output.h"
#include "core/text.h"
#include "storage/mounted_filesystems.h"
#include "storage/volumes_file.h"

namespace {

using tarnwick::core::Json;

// The fixture gives normalization trimming to do: the id and kind are padded with spaces, and the
// label is not ASCII. Odd indexes get kind " nfs ", and every third index (0, 3, 6, …) is
// disabled.
Json raw_volume(int index) {
  return Json{{"id", " volume-" + std::to_string(index) + " "},
              {"label", "Volume Nº " + std::to_string(index)},
              {"kind", index % 2 ? " nfs " : "local"},
              {"root", "/run/media/player/disk-" + std::to_string(index) + "/Games"},
              {"mount", "/run/media/player/disk-" + std::to_string(index) + "/"},
              {"enabled", index % 3 != 0}};
}

void BM_NormalizeAndWriteVolumes(benchmark::State& state) {
  Json raw = Json::array();
  // The input is built once, outside the timed loop; state.range(0) is the Arg value, 8 or 512.
  for (int index = 0; index < state.range(0); ++index) raw.push_back(raw_volume(index));
  for (auto _ : state) {
    Json saved = Json::array();
    for (const Json& element : raw) {
      // Entries that normalize_volume rejects are left out of the saved array.
      if (auto entry = tarnwick::storage::normalize_volume(element)) {
        saved.push_back(tarnwick::storage::to_json(*entry));
      }
    }
    benchmark::DoNotOptimize(tarnwick::core::to_json_text(saved));
  }
  // The item count is the number of raw entries, including any that normalization dropped.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_NormalizeAndWriteVolumes)->Arg(8)->Arg(512);

void BM_TrimUnicode(benchmark::State& state) {
  // A leading U+3000 and a trailing U+00A0, mixed with ASCII whitespace, exercise trim's handling
  // of non-ASCII whitespace.
  const std::string text = "\u3000\t  /run/media/player/Spiele für später  \u00A0\n";
  for (auto _ : state) benchmark::DoNotOptimize(tarnwick::core::trim(text));
}
BENCHMARK(BM_TrimUnicode);

void BM_ParseFindmntListing(benchmark::State& state) {
  Json children = Json::array();
  for (int index = 0; index < state.range(0); ++index) {
    children.push_back({{"target", "/mnt/m" + std::to_string(index)},
                        {"fstype", "ext4"},
                        {"source", "/dev/sd" + std::to_string(index)},
                        {"size", "1T"},
                        {"avail", "100G"}});
  }
  // One root filesystem with range(0) ext4 children is dumped to text once, so that only
  // parse_filesystems is timed.
  const std::string output =
      Json{{"filesystems", {{{"target", "/"}, {"fstype", "ext4"}, {"children", children}}}}}.dump();
  for (auto _ : state) benchmark::DoNotOptimize(tarnwick::storage::parse_filesystems(output));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseFindmntListing)->Arg(40)->Arg(1000);

}  // namespace
