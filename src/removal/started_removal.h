#pragma once
// A removal that was started and has not finished. Folders, rows, the game file and the Steam
// entries go one after the other, so a removal killed half way leaves some of them. Its record,
// kept in the configuration folder until the removal succeeds, lets the same command finish
// the job: a folder whose deletion it had begun is not a missing folder then, and a game whose
// rows are already gone is still found by its slug.
//
// A record is a hint, never an authority: it only ever finishes the game it recorded (the
// same Lutris id, slug and game file), every folder it names is judged again by the folder
// safety rule, and its game file must be the one its game's configpath names. A record that
// fails this is set aside as "<name>.rejected" and never carried out.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/error.h"
#include "removal/removal_inventory.h"
#include "storage/folder_safety.h"

namespace tarnwick::removal {

struct StartedRemoval {
  RemovalCandidate game;  ///< as planned: id, slug, name, configpath and its files
  std::optional<std::uint32_t> shortcut_appid;  ///< the Steam shortcut the plan found
  std::vector<std::string> reached;             ///< folders whose deletion had begun
  std::string record;                           ///< the file that records it
  bool operator==(const StartedRemoval&) const = default;
};

/// The same game: its row is the recorded one only while id, slug and configpath all match.
bool is_same_game(const RemovalCandidate& a, const RemovalCandidate& b);

/// Writes the removal's record to its file (replacing an earlier one), crash-safe.
core::Result<void> record_started_removal(const StartedRemoval& removal);

/// What a look for started removals found: the records of games with the slug that pass the
/// checks, in record order, and a message for each record that was set aside.
struct FoundRemovals {
  std::vector<StartedRemoval> removals;
  std::vector<std::string> set_aside;
};

/// The started removals of games with this slug whose folders pass `safety` and whose game
/// file lies in `games_dir` as its configpath says. Records that fail are renamed only when
/// `set_aside_failed` (a dry run changes nothing).
FoundRemovals find_started_removals(const std::string& dir, const std::string& slug,
                                    const std::string& games_dir,
                                    const storage::FolderSafety& safety, bool set_aside_failed);

/// Which of them a removal of the slug finishes: the record of the installed Wine game with the
/// slug while Lutris still lists it (an earlier game of that slug may have left one too), else
/// the first, whose game's rows are gone.
std::optional<StartedRemoval> started_removal_of(const std::string& slug,
                                                 const std::vector<RemovalCandidate>& inventory,
                                                 std::vector<StartedRemoval> removals);

/// Drops the record once the removal has succeeded.
void forget_started_removal(const std::string& record);

}  // namespace tarnwick::removal
