/*
 * Returns 1 when the standard-stream setup fails; otherwise dispatches the arguments after the
 * program name.
 */
#include <string>
#include <vector>

#include "cli/dispatch.h"
#include "core/standard_streams.h"

int main(int argc, char** argv) {
  if (!tarnwick::core::open_missing_standard_streams()) return 1;
  std::vector<std::string> args(argv + 1, argv + argc);
  return tarnwick::cli::dispatch(args);
}
