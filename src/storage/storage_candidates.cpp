/*
 * Gathers places that could hold games in a fixed order: the internal game folder, then classified
 * mounts, then Steam library folders read from libraryfolders.vdf. CandidateList is the shared
 * state: it holds the configured ids and path keys and refuses any candidate whose key is
 * configured or already listed, so earlier sources win and repeated ids get _2, _3 suffixes.
 * list_candidates asks the configured volumes before keying their roots. add_mounted_filesystems
 * asks every classified mount before adding any, so health.dead() fences the path lookups that
 * follow. Paths compare through path_key, so links and trailing slashes do not make two entries
 * differ.
 */
#include "storage/storage_candidates.h"

#include <array>
#include <map>
#include <set>

#include "core/file_io.h"
#include "core/json_members.h"
#include "core/locations.h"
#include "core/paths.h"
#include "core/regex.h"
#include "core/text.h"
#include "storage/answering_volumes.h"
#include "storage/mount_classification.h"
#include "storage/mounted_filesystems.h"
#include "storage/volumes_file.h"

namespace tarnwick::storage {
namespace {

using core::Json;

// A plain text prefix test after trailing slashes are cut, so targets such as /run/user/1000/share
// and /var/lib/containers/storage/overlay both fall under it.
bool has_excluded_root(std::string_view root) {
  static constexpr std::array<std::string_view, 7> kExcluded = {
      "/boot", "/efi", "/sys", "/proc", "/dev", "/run/user", "/var/lib/containers"};
  std::string trimmed = core::strip_trailing_slashes(root);
  return std::ranges::any_of(kExcluded,
                             [&](std::string_view prefix) { return trimmed.starts_with(prefix); });
}

/// The candidate list while it is built: what is taken, by root and by id.
class CandidateList {
 public:
  /// `dead` is read as it is at each step: the mounts asked later fence more.
  CandidateList(const std::vector<VolumeEntry>& configured, const core::DeadMounts& dead)
      : dead_(dead) {
    // Configured ids are reserved and configured roots keyed through path_key, so a candidate
    // reached through a link or with a trailing slash still matches its configured volume.
    for (const VolumeEntry& entry : configured) {
      taken_ids_.insert(entry.id);
      configured_keys_.insert(path_key(dead_, entry.root_path));
    }
  }

  /// The folder Steam installs to (or ~/Games), unless a volume is configured there.
  void add_internal(const std::string& home) {
    // Steam's steamapps/common is preferred when it is a folder; otherwise ~/Games is used, and it
    // is listed even when missing as long as its parent exists.
    std::string steam_common =
        core::join_path(core::join_path(core::steam_root(), "steamapps"), "common");
    std::string root =
        core::is_existing_dir(dead_, steam_common) ? steam_common : core::join_path(home, "Games");
    auto parent = core::parent_path(root);
    if (!core::path_exists(dead_, root) && !(parent && core::path_exists(dead_, *parent))) return;
    std::string key = path_key(dead_, root);
    // A configured volume at the same place hides the internal candidate.
    if (configured_keys_.contains(key)) return;
    // Recording its key keeps a Steam library whose steamapps/common is this very folder from
    // being listed a second time.
    listed_keys_.insert(key);
    taken_ids_.insert("internal");
    candidates_.push_back({.id = "internal",
                           .label = "Internal storage",
                           .kind = "internal",
                           .root_path = root,
                           .mount_path = std::nullopt,
                           .describes_filesystem = false});
  }

  /// Adds the candidate unless its root is listed, configured or a system folder; its id is
  /// `base_id`, or `base_id`_2, _3... when that is taken.
  void add(const std::string& base_id, StorageCandidate candidate) {
    if (candidate.root_path.empty()) return;
    std::string trimmed = core::strip_trailing_slashes(candidate.root_path);
    // When trimming leaves nothing, as for a root made only of slashes, the raw text is the key
    // instead of a resolved one.
    std::string key = trimmed.empty() ? candidate.root_path : path_key(dead_, candidate.root_path);
    // This makes the first source win: the internal folder beats mounts, and mounts beat Steam
    // libraries. Within mounts the earlier entry wins, so /run/media/player/B/ after
    // /run/media/player/B is dropped.
    if (listed_keys_.contains(key) || configured_keys_.contains(key)) return;
    if (has_excluded_root(candidate.root_path)) return;
    // Refused candidates reserve nothing. With sd configured, a card of kind sd becomes sd_2, and
    // two usb mounts become usb and usb_2.
    candidate.id = free_id(base_id);
    taken_ids_.insert(candidate.id);
    listed_keys_.insert(key);
    candidates_.push_back(std::move(candidate));
  }

  std::vector<StorageCandidate> take() { return std::move(candidates_); }

 private:
  // Counts up from 2 until a free suffix turns up; taken_ids_ is finite, so the loop ends.
  std::string free_id(const std::string& base_id) const {
    if (!taken_ids_.contains(base_id)) return base_id;
    for (int counter = 2;; ++counter) {
      std::string id = base_id + "_" + std::to_string(counter);
      if (!taken_ids_.contains(id)) return id;
    }
  }

  // A reference to the health's live set, so mounts asked after construction fence the path_key
  // calls that follow; the health must outlive this list.
  const core::DeadMounts& dead_;
  std::set<std::string> taken_ids_;  // configured ids and those of earlier candidates
  std::set<std::string> configured_keys_;
  std::set<std::string> listed_keys_;
  std::vector<StorageCandidate> candidates_;
};

// Works in three passes: it classifies every mount, asks all of them in one ask_volumes call, then
// adds them, so a share that stopped answering is known before add resolves its root with
// path_key.
void add_mounted_filesystems(CandidateList& list, VolumeHealth& health,
                             const std::vector<Json>& filesystems) {
  std::vector<StorageCandidate> mounted;
  for (const Json& filesystem : filesystems) {
    auto target = core::non_empty_string_member(filesystem, "target");
    if (!target) continue;
    // Lowercased so a listing giving EXFAT still classifies as exfat, and the lowercase text is
    // what the candidate stores.
    std::string fstype =
        core::to_lower(core::non_empty_string_member(filesystem, "fstype").value_or(""));
    auto source = core::non_empty_string_member(filesystem, "source");
    // Pseudo file systems and system folders are dropped before classification, and classify_mount
    // may still refuse what remains.
    if (is_pseudo_filesystem(fstype) || has_excluded_root(*target)) continue;
    auto mount_class = classify_mount(*target, fstype, source.value_or(""));
    if (!mount_class) continue;
    mounted.push_back({.label = mount_class->label,
                       .kind = mount_class->kind,
                       .root_path = suggested_game_root(health.dead(), *target, mount_class->kind),
                       .mount_path = *target,
                       .fstype = fstype.empty() ? std::nullopt : std::optional(fstype),
                       .source = source});
  }
  // A mount nobody configured may be a share that went away: asked before it is looked at,
  // under its mount path, since it has no id of the user's.
  std::vector<VolumeEntry> to_ask;
  for (const StorageCandidate& candidate : mounted) {
    // The mount path serves as both id and root, since the entry only needs to name the mount to
    // be asked.
    to_ask.push_back({.id = *candidate.mount_path,
                      .kind = candidate.kind,
                      .root_path = *candidate.mount_path,
                      .mount_path = candidate.mount_path});
  }
  health.ask_volumes(to_ask);
  for (StorageCandidate& candidate : mounted) {
    const std::string kind = candidate.kind;  // read before the candidate is moved away
    // The kind is the base id, so ids come out as usb, usb_2 and so on.
    list.add(kind, std::move(candidate));
  }
}

void add_steam_libraries(CandidateList& list, const core::DeadMounts& dead) {
  std::string library_file =
      core::join_path(core::join_path(core::steam_root(), "steamapps"), "libraryfolders.vdf");
  auto text = core::read_text_limited(library_file, core::kFileReadLimit);
  // When read_text_limited gives nothing, no library is added.
  if (!text) return;
  for (const std::string& library : steam_library_paths(*text)) {
    std::string root = core::join_path(core::join_path(library, "steamapps"), "common");
    // Only libraries whose steamapps/common folder exists are offered, so a listed path that is
    // gone is skipped.
    if (!core::is_existing_dir(dead, root)) continue;
    std::string name = mount_point_name(library);
    // No fstype or source is set, so their JSON members come out null rather than absent.
    list.add("steam_" + slugify(name), {.label = "Steam: " + name,
                                        .kind = "steam_library",
                                        .root_path = root,
                                        .mount_path = library});
  }
}

}  // namespace

// Every candidate is marked suggested. fstype and source appear only for candidates that describe
// a file system, so the internal one has neither member.
Json to_json(const StorageCandidate& candidate) {
  Json object{{"id", candidate.id},
              {"label", candidate.label},
              {"kind", candidate.kind},
              {"rootPath", candidate.root_path},
              {"mountPath", core::optional_json(candidate.mount_path)},
              {"suggested", true}};
  if (candidate.describes_filesystem) {
    object["fstype"] = core::optional_json(candidate.fstype);
    object["source"] = core::optional_json(candidate.source);
  }
  return object;
}

std::string path_key(const core::DeadMounts& dead, std::string_view path) {
  std::string trimmed = core::strip_trailing_slashes(path);
  // When nothing of the path resolves, the trimmed text itself is the key, as for "relative/",
  // which becomes "relative".
  return core::resolve_existing_prefix(dead, trimmed).value_or(trimmed);
}

std::vector<std::string> steam_library_paths(std::string_view libraryfolders_vdf) {
  // The value must hold at least one character and no quote, so an empty path value matches
  // nothing.
  static const core::Regex kPathValue("\"path\"\\s+\"([^\"]+)\"");
  std::vector<std::string> paths;
  for (const auto& match : kPathValue.find_all(libraryfolders_vdf)) {
    std::string path(*match.groups[0]);
    // Each doubled backslash becomes one slash, and the search resumes one past the slash just
    // written, so D:\\SteamLibrary turns into D:/SteamLibrary.
    for (std::size_t at = path.find("\\\\"); at != std::string::npos;
         at = path.find("\\\\", at + 1)) {
      path.replace(at, 2, "/");
    }
    paths.push_back(std::move(path));
  }
  return paths;
}

// The call order decides which source wins a shared root. The configured volumes are asked before
// the list keys their roots, then internal, mounts and Steam libraries are added in that order.
std::vector<StorageCandidate> list_candidates(VolumeHealth& health, const std::string& config_dir,
                                              const std::vector<Json>& filesystems) {
  const std::vector<VolumeEntry> configured = load_volumes(config_dir);
  health.ask_volumes(configured);  // their roots are resolved
  CandidateList list(configured, health.dead());
  if (auto home = core::home_dir()) list.add_internal(*home);
  add_mounted_filesystems(list, health, filesystems);
  add_steam_libraries(list, health.dead());
  return list.take();
}

}  // namespace tarnwick::storage
