#pragma once
// The one list of commands: the word that picks each, the texts its help shows and the handler
// that runs it. Dispatch, the help texts and their tests all read it, so they cannot disagree.

#include <span>
#include <string_view>

#include "cli/commands.h"

namespace tarnwick::cli {

struct Command {
  std::string_view word;
  std::string_view arguments;  ///< what follows the word, as the synopsis shows it
  std::string_view summary;    ///< one line for the list of every command
  std::string_view details;    ///< what the command's own --help adds
  core::Result<core::ExitStatus> (*run)(Words words);
};

/// Every command, in the order the program's usage lists them.
std::span<const Command> command_table();

/// The command with exactly this word, or null.
const Command* find_command(std::string_view word);

}  // namespace tarnwick::cli
