#pragma once
// A caller may start us with standard input, output or error closed. The first file we open
// would then take that number, and JSON lines meant for the reader would be written into it
// (a game database, a volumes file), so the three are filled before anything else runs.

#include "core/error.h"

namespace tarnwick::core {

/// Opens /dev/null on each of descriptors 0, 1 and 2 that is not open. Fails when one could
/// not be opened; the program must not go on then.
Result<void> open_missing_standard_streams();

}  // namespace tarnwick::core
