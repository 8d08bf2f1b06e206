// Times reading and writing back one shortcuts.vdf, for bench/vdf_bench.sh.
//   vdf_roundtrip INPUT OUTPUT RUNS
// Prints two best-of-RUNS times in milliseconds of processor time: the codec alone (the file's
// bytes to a tree and back to bytes, the tree freed, all in memory) and the whole file round trip
// (read_shortcuts_vdf, then write_shortcuts_vdf to OUTPUT with its flush to disk). Processor time
// rather than wall time, so that other work on a shared machine does not count.

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "core/file_io.h"
#include "steam/binary_vdf.h"
#include "steam/shortcuts_vdf.h"

namespace {

using tarnwick::steam::VdfMap;

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "vdf_roundtrip: %s\n", message.c_str());
  std::exit(1);
}

double cpu_milliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double best_milliseconds(int runs, const std::function<void()>& step) {
  double best = 0;
  for (int run = 0; run < runs; ++run) {
    const double start = cpu_milliseconds();
    step();
    const double elapsed = cpu_milliseconds() - start;
    if (run == 0 || elapsed < best) best = elapsed;
  }
  return best;
}

std::string codec_round_trip(const std::string& bytes) {
  auto tree = tarnwick::steam::parse_binary_vdf(bytes);
  if (!tree) fail(tree.error().message());
  return tarnwick::steam::encode_binary_vdf(*tree);
}

void file_round_trip(const std::string& input, const std::string& output) {
  auto tree = tarnwick::steam::read_shortcuts_vdf(input);
  if (!tree) fail(tree.error().message());
  if (auto written = tarnwick::steam::write_shortcuts_vdf(output, *tree); !written) {
    fail(written.error().message());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) fail("usage: vdf_roundtrip INPUT OUTPUT RUNS");
  const std::string input = argv[1];
  const std::string output = argv[2];
  const int runs = std::atoi(argv[3]);
  if (runs < 1) fail("RUNS must be at least 1");

  auto bytes = tarnwick::core::read_bytes_limited(input, tarnwick::core::kFileReadLimit);
  if (!bytes) fail(bytes.error().message());
  if (codec_round_trip(*bytes) != *bytes) fail("the codec changed the file's bytes");

  const double codec_ms = best_milliseconds(runs, [&] { codec_round_trip(*bytes); });
  const double file_ms = best_milliseconds(runs, [&] { file_round_trip(input, output); });
  std::printf("%.2f %.2f\n", codec_ms, file_ms);
  return 0;
}
