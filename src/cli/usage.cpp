/*
 * Builds the help and version texts from the command table. The program usage lists every command
 * with its synopsis and summary, and a command's usage adds its summary as a sentence followed by
 * its details. help_or_version_text picks the text, if any, from the first two arguments.
 */
#include "cli/usage.h"

#include <cctype>
#include <string_view>

#include "cli/command_table.h"
#include "version.h"

namespace tarnwick::cli {
namespace {

/// The word and its arguments, as a synopsis shows them after the program name.
std::string command_line(const Command& command) {
  std::string line(command.word);
  // A command with no arguments gets no trailing space.
  if (!command.arguments.empty()) line.append(" ").append(command.arguments);
  return line;
}

std::string program_usage() {
  std::string text =
      "Usage: tarnwick-storage <command> [<arguments>]\n"
      "       tarnwick-storage <command> --help | --help | --version\n\n"
      "Manages where the Windows games live. Results are JSON lines on standard\n"
      "output; errors and the log go to standard error.\n\nCommands:\n";
  for (const Command& command : command_table()) {
    // Each command takes two lines: the synopsis indented two spaces, then the summary indented
    // six.
    text.append("  ").append(command_line(command)).append("\n      ").append(command.summary);
    text.append("\n");
  }
  return text + "\nSee tarnwick-storage(1) for the output, exit statuses, environment and files.\n";
}

/// The synopsis, the summary as a sentence, then the details.
std::string command_usage(const Command& command) {
  std::string sentence(command.summary);
  // Capitalizes only the first byte; for example, "games grouped…" becomes "Games grouped…". The
  // cast to unsigned char keeps toupper defined for bytes above 127.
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
  // Program help and --version are recognized only as the first word, and any words after them are
  // ignored.
  if (asks_for_program_usage(args[0])) return program_usage();
  if (args[0] == "--version") return "tarnwick-storage " + std::string(kVersion) + "\n";
  // Command help needs exactly "--help" as the second word, so "list -h" and "list x --help" get
  // no text here.
  if (args.size() < 2 || args[1] != "--help") return std::nullopt;
  const Command* command = find_command(args[0]);
  // An unknown word followed by --help also gets no text.
  if (command == nullptr) return std::nullopt;
  return command_usage(*command);
}

}  // namespace tarnwick::cli
