#include "cli/usage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "version.h"

namespace tarnwick::cli {
namespace {

struct CommandUsage {
  std::string_view word;
  std::string_view arguments;  ///< what follows the word, as the synopsis shows it
  std::string_view summary;    ///< one line for the list of every command
  std::string_view details;    ///< what the command's own --help adds
};

constexpr std::array<CommandUsage, 7> kCommands = {{
    {"list", "", "games grouped by Wine prefix, with sizes, and the storage locations",
     "Writes one JSON object: groups, storages, migrationAvailable and\n"
     "migrationUnavailableReason. Sizes come from the size cache only.\n"},
    {"storage-usage", "", "the storage locations with usage figures",
     "Writes one JSON object: storages (with gameUsedBytes), migrationAvailable,\n"
     "migrationUnavailableReason and gamesPendingSize.\n"},
    {"sizes-refresh", "", "measure game folders whose cached size is missing or stale",
     "Writes one progress line per folder measured, then one summary object.\n"
     "TARNWICK_SIZES_BUDGET_SECS bounds the time spent measuring.\n"},
    {"migrate", "--group <key> --target <storage>", "move a game group to another storage location",
     "Copies the group's install folders with rsync, verifies them, rewrites Lutris's\n"
     "paths and removes the old copies. Writes one JSON event line per step.\n"
     "Exit status 0 done, 1 failed, 2 migration not available.\n"},
    {"remove", "--slug <lutris-slug> [--execute]",
     "remove one Lutris Wine game and its Steam entries",
     "Without --execute only reports what would be deleted. Writes one JSON report.\n"
     "Exit status 0 done or dry run, 1 failed, 2 refused, 3 Steam runs without a\n"
     "usable debugging port.\n"},
    {"volumes", "[list|discover|probe|save|install-mount]",
     "the configured volumes, candidates, saving, permanent mounts",
     "  list           the configured volumes with their live state (the default)\n"
     "  discover       places not configured yet, and the configured volumes\n"
     "  probe          discover, plus mounted network shares and removable disks\n"
     "  save           replace the volume list with {\"volumes\": [...]} read from stdin\n"
     "  install-mount  install the permanent mount described by the JSON on stdin,\n"
     "                 through pkexec when not run as root\n"
     "Writes one JSON value.\n"},
    {"fix-permissions", "", "give every storage root back to the desktop user",
     "Writes nothing on standard output; its log goes to standard error.\n"},
}};

/// The word and its arguments, as a synopsis shows them after the program name.
std::string command_line(const CommandUsage& command) {
  std::string line(command.word);
  if (!command.arguments.empty()) line.append(" ").append(command.arguments);
  return line;
}

std::string program_usage() {
  std::string text =
      "Usage: tarnwick-storage <command> [<arguments>]\n"
      "       tarnwick-storage <command> --help | --help | --version\n\n"
      "Manages where the Windows games live. Results are JSON lines on standard\n"
      "output; errors and the log go to standard error.\n\nCommands:\n";
  for (const CommandUsage& command : kCommands) {
    text.append("  ").append(command_line(command)).append("\n      ").append(command.summary);
    text.append("\n");
  }
  return text + "\nSee tarnwick-storage(1) for the output, exit statuses, environment and files.\n";
}

/// The synopsis, the summary as a sentence, then the details.
std::string command_usage(const CommandUsage& command) {
  std::string sentence(command.summary);
  sentence.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence.front())));
  return "Usage: tarnwick-storage " + command_line(command) + "\n\n" + sentence + ".\n\n" +
         std::string(command.details);
}

bool asks_for_program_usage(const std::string& word) {
  return word == "--help" || word == "-h" || word == "help";
}

}  // namespace

std::optional<std::string> help_or_version_text(std::span<const std::string> args) {
  if (args.empty()) return std::nullopt;
  if (asks_for_program_usage(args[0])) return program_usage();
  if (args[0] == "--version") return "tarnwick-storage " + std::string(kVersion) + "\n";
  if (args.size() < 2 || args[1] != "--help") return std::nullopt;
  auto command = std::ranges::find(kCommands, args[0], &CommandUsage::word);
  if (command == kCommands.end()) return std::nullopt;
  return command_usage(*command);
}

}  // namespace tarnwick::cli
