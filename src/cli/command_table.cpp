/*
 * Holds the fixed table of commands in a constexpr array and gives read access to it, either whole
 * as a span or by exact word lookup. Each entry pairs a command word with its argument synopsis,
 * one-line summary, help details and handler. The order of the array is the order command_table
 * returns.
 */
#include "cli/command_table.h"

#include <algorithm>
#include <array>

namespace tarnwick::cli {
namespace {

// Until the remove flow returns its errors too.
core::Result<core::ExitStatus> run_remove(Words words) { return run_remove_command(words); }

// Fewer initializers than 7 would leave value-initialized entries with null handlers, and more
// would fail to compile, so the count must follow the entries. Each details text ends in a newline
// because the usage text appends it as it stands.
constexpr std::array<Command, 7> kCommands = {{
    {"list", "", "games grouped by Wine prefix, with sizes, and the storage locations",
     "Writes one JSON object: groups, storages, migrationAvailable and\n"
     "migrationUnavailableReason. Sizes come from the size cache only.\n",
     run_list_command},
    {"storage-usage", "", "the storage locations with usage figures",
     "Writes one JSON object: storages (with gameUsedBytes), migrationAvailable,\n"
     "migrationUnavailableReason and gamesPendingSize.\n",
     run_storage_usage_command},
    {"sizes-refresh", "", "measure game folders whose cached size is missing or stale",
     "Writes one progress line per folder measured, then one summary object.\n"
     "TARNWICK_SIZES_BUDGET_SECS bounds the time spent measuring.\n",
     run_sizes_refresh_command},
    {"migrate", "--group <key> --target <storage>", "move a game group to another storage location",
     "Copies the group's install folders with rsync, verifies them, rewrites Lutris's\n"
     "paths and removes the old copies. Writes one JSON event line per step.\n"
     "Exit status 0 done, 1 failed, 2 migration not available.\n",
     run_migrate_command},
    {"remove", "--slug <lutris-slug> [--execute]",
     "remove one Lutris Wine game and its Steam entries",
     "Without --execute only reports what would be deleted. Writes one JSON report.\n"
     "Exit status 0 done or dry run, 1 failed, 2 refused, 3 Steam runs without a\n"
     "usable debugging port.\n",
     run_remove},
    {"volumes", "[list|discover|probe|save|install-mount]",
     "the configured volumes, candidates, saving, permanent mounts",
     "  list           the configured volumes with their live state (the default)\n"
     "  discover       places not configured yet, and the configured volumes\n"
     "  probe          discover, plus mounted network shares and removable disks\n"
     "  save           replace the volume list with {\"volumes\": [...]} read from stdin\n"
     "  install-mount  install the permanent mount described by the JSON on stdin,\n"
     "                 through pkexec when not run as root\n"
     "Writes one JSON value.\n",
     run_volumes_command},
    {"fix-permissions", "", "give every storage root back to the desktop user",
     "Writes nothing on standard output; its log goes to standard error.\n",
     run_fix_permissions_command},
}};

}  // namespace

// The span views static storage, so it stays valid for the whole program.
std::span<const Command> command_table() { return kCommands; }

const Command* find_command(std::string_view word) {
  // The projection compares each entry's word with the argument. The match is exact and
  // case-sensitive, and the words in the table are all distinct.
  auto command = std::ranges::find(kCommands, word, &Command::word);
  // Returns a pointer into the static array, which the caller does not own. It is null when no
  // word matches, including for an empty word.
  return command != kCommands.end() ? &*command : nullptr;
}

}  // namespace tarnwick::cli
