// Compiled against the storage library's include folders: core lies below storage, so this
// include is found; it shows that the upward include fails for its layer and nothing else.
#include "core/paths.h"
