// Compiled against the storage library's include folders: lutris lies above storage, so this
// include must not be found.
#include "lutris/game_files.h"
