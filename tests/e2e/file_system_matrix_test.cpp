// `migrate` to and from every file system a game library may sit on, with the real rsync: a
// game either moves whole or is refused before anything is copied, never half copied.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/loop_mount.h"
#include "support/lutris_library.h"
#include "support/lutris_yaml.h"
#include "support/migrate_events.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

/// A file system as it is made for one row: the same kind takes other room with other options.
struct FileSystem {
  std::string name;
  FileSystemKind kind;
  std::vector<std::string> mkfs_options;
  std::size_t least_megabytes = 0;  ///< what the game needs besides the file system's own blocks
};

const FileSystem kExt4SmallBlocks{"ext4_1k_blocks", FileSystemKind::ext4, {"-b", "1024"}};
const FileSystem kExt4LargeBlocks{"ext4_4k_blocks", FileSystemKind::ext4, {"-b", "4096"}, 4};
// Every file and folder takes a whole 128 KiB cluster.
const FileSystem kExt4Clusters{
    "ext4_128k_clusters", FileSystemKind::ext4, {"-O", "bigalloc", "-C", "131072"}, 8};
const FileSystem kBtrfsZstd{"btrfs_zstd", FileSystemKind::btrfs_zstd, {}};
const FileSystem kXfs{"xfs", FileSystemKind::xfs, {}};
const FileSystem kExfat{"exfat", FileSystemKind::exfat, {}};
const FileSystem kNtfs{"ntfs", FileSystemKind::ntfs, {}};
const FileSystem kFat32{"fat32", FileSystemKind::fat32, {}};

/// Which of the two volumes is the real file system; the other is a plain folder.
enum class Disk { source, target };

/// A Wine game's prefix holds the drive links Wine makes; a plain game holds the same files.
enum class Game { wine, plain };

struct MatrixRow {
  FileSystem file_system;
  Disk disk;
  Game game;
  /// What the target cannot hold, as the refusal names it; nothing when the game moves.
  std::optional<std::string> refused_for;
};

std::string test_name(const MatrixRow& row) {
  return row.file_system.name + (row.disk == Disk::source ? "_as_source_" : "_as_target_") +
         (row.game == Game::wine ? "wine_game" : "plain_game");
}

std::ostream& operator<<(std::ostream& out, const MatrixRow& row) { return out << test_name(row); }

const std::optional<std::string> kMoves;
const std::string kLinksRefused = "symbolic links: dosdevices/c:";

// A Wine game cannot be on exFAT or FAT in the first place: those rows are not here.
const std::vector<MatrixRow> kRows = {
    {kExt4SmallBlocks, Disk::source, Game::wine, kMoves},
    {kExt4SmallBlocks, Disk::source, Game::plain, kMoves},
    {kExt4SmallBlocks, Disk::target, Game::wine, kMoves},
    {kExt4SmallBlocks, Disk::target, Game::plain, kMoves},
    {kExt4LargeBlocks, Disk::source, Game::wine, kMoves},
    {kExt4LargeBlocks, Disk::source, Game::plain, kMoves},
    {kExt4LargeBlocks, Disk::target, Game::wine, kMoves},
    {kExt4LargeBlocks, Disk::target, Game::plain, kMoves},
    {kExt4Clusters, Disk::source, Game::wine, kMoves},
    {kExt4Clusters, Disk::source, Game::plain, kMoves},
    {kExt4Clusters, Disk::target, Game::wine, kMoves},
    {kExt4Clusters, Disk::target, Game::plain, kMoves},
    {kBtrfsZstd, Disk::source, Game::wine, kMoves},
    {kBtrfsZstd, Disk::source, Game::plain, kMoves},
    {kBtrfsZstd, Disk::target, Game::wine, kMoves},
    {kBtrfsZstd, Disk::target, Game::plain, kMoves},
    {kXfs, Disk::source, Game::wine, kMoves},
    {kXfs, Disk::source, Game::plain, kMoves},
    {kXfs, Disk::target, Game::wine, kMoves},
    {kXfs, Disk::target, Game::plain, kMoves},
    {kExfat, Disk::source, Game::plain, kMoves},
    {kExfat, Disk::target, Game::wine, kLinksRefused},
    {kExfat, Disk::target, Game::plain, kMoves},
    {kNtfs, Disk::source, Game::wine, kMoves},
    {kNtfs, Disk::source, Game::plain, kMoves},
    {kNtfs, Disk::target, Game::wine, kMoves},
    {kNtfs, Disk::target, Game::plain, kMoves},
    {kFat32, Disk::source, Game::plain, kMoves},
    {kFat32, Disk::target, Game::wine, kLinksRefused},
    {kFat32, Disk::target, Game::plain, kMoves},
};

/// Two saved volumes, "internal" (where the game is) and "sd" (where it goes), and a Lutris
/// library; either volume can be put on a real file system before the volumes are saved.
class TwoVolumes : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.set_env("MIGRATE_OWNER", "root");
    sandbox_.set_env("MIGRATE_GROUP", "root");
  }

  /// Mounts the file system at the volume's mount folder ("internal" or "sd").
  void mount_disk(const std::string& volume, const FileSystem& file_system) {
    const std::size_t megabytes =
        std::max(minimum_megabytes(file_system.kind), file_system.least_megabytes);
    auto made = LoopMount::create(sandbox_.root() / volume, file_system.kind, megabytes,
                                  file_system.mkfs_options);
    ASSERT_TRUE(made) << made.error();
    disk_.emplace(std::move(*made));
  }

  /// Made after mounting, so that each root is on its volume's file system.
  void save_volumes() {
    RunResult saved = save_local_volumes(sandbox_, {{"internal", internal_}, {"sd", sd_}});
    ASSERT_EQ(saved.exit_code, 0) << saved.err;
  }

  /// Adds "Foo" to Lutris, with its prefix folder as its own install folder.
  void add_to_lutris(const fs::path& exe) {
    library_.add_game_with_file(
        {.name = "Foo", .slug = "foo", .runner = "wine", .configpath = "foo"}, exe.string(),
        game_folder().string());
  }

  RunResult migrate() { return sandbox_.run({"migrate", "--group", "Foo", "--target", "sd"}); }

  fs::path game_folder() const { return internal_ / "Foo"; }
  fs::path moved_folder() const { return sd_ / "Foo"; }
  fs::path game_file() const { return library_.games_dir() / "foo.yml"; }

  /// What a volume's root holds besides the program's own work folder.
  std::set<std::string> entries_in(const fs::path& root) const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(root)) {
      const std::string name = entry.path().filename().string();
      if (name != ".tarnwick-storage") names.insert(name);
    }
    return names;
  }

  Sandbox sandbox_;
  fs::path internal_ = sandbox_.root() / "internal/Games";
  fs::path sd_ = sandbox_.root() / "sd/Games";
  LutrisLibrary library_{sandbox_};
  std::optional<LoopMount> disk_;  // after the sandbox, so it is unmounted before its folder goes
};

class FileSystemMatrix : public TwoVolumes, public ::testing::WithParamInterface<MatrixRow> {
 protected:
  void SetUp() override {
    TARNWICK_REQUIRE_LOOP_MOUNTS();
    if (auto reason = file_system_unavailable(GetParam().file_system.kind)) GTEST_SKIP() << *reason;
    TwoVolumes::SetUp();
    ASSERT_NO_FATAL_FAILURE(
        mount_disk(GetParam().disk == Disk::source ? "internal" : "sd", GetParam().file_system));
    ASSERT_NO_FATAL_FAILURE(save_volumes());
  }

  /// A game as an installer leaves it: the game in its prefix, a save below the user's folder
  /// and, for a Wine game, the drive links, one relative and one to the whole system.
  void install_game(Game game) {
    const fs::path folder = game_folder();
    const fs::path exe =
        sandbox_.write_file(folder / "drive_c/Game/game.exe", "MZ" + std::string(4000, 'x'));
    sandbox_.write_file(folder / "drive_c/Game/data.pak", std::string(200 * 1024, 'd'));
    sandbox_.write_file(folder / "drive_c/Game/readme.txt", "Press F1 for help.\n");
    sandbox_.write_file(folder / "drive_c/users/player/Saved Games/Foo/slot 1.sav", "level 3");
    sandbox_.write_file(folder / "user.reg", "WINE REGISTRY Version 2\n");
    if (game == Game::wine) {
      fs::create_directories(folder / "dosdevices");
      fs::create_symlink("../drive_c", folder / "dosdevices/c:");
      fs::create_symlink("/", folder / "dosdevices/z:");
    }
    add_to_lutris(exe);
  }

  void expect_moved(const RunResult& result, const Tree& source_tree) {
    ASSERT_EQ(result.exit_code, 0) << result.out << result.err;
    const auto lines = result.lines();
    ASSERT_GE(lines.size(), 6u) << result.out;
    EXPECT_EQ(lines[1], event("progress", "Copying Foo \u2192 sd", 0));
    EXPECT_EQ(lines[lines.size() - 4], event("verify", "Verified (100% of source copied)"))
        << result.out;
    EXPECT_EQ(lines.back(), event("done", "Migration of 'Foo' to sd complete"));
    for (const Json& line : lines) EXPECT_NE(line["type"], "error") << line;

    EXPECT_EQ(tree_of(moved_folder()), source_tree);
    EXPECT_FALSE(fs::exists(game_folder()));
    EXPECT_EQ(entries_in(sd_), std::set<std::string>{"Foo"});
    const Json config = read_lutris_yaml(game_file());
    EXPECT_EQ(config["game"]["exe"], (moved_folder() / "drive_c/Game/game.exe").string());
    EXPECT_EQ(config["game"]["prefix"], moved_folder().string());
  }

  void expect_refused(const RunResult& result, const std::string& cannot_hold,
                      const Tree& source_tree, const std::string& game_file_before,
                      const std::string& database_before) {
    EXPECT_EQ(result.exit_code, 1) << result.err;
    const std::string refusal = "Refusing to migrate Foo: sd (" + disk_->file_system_type() +
                                ") cannot hold " + cannot_hold;
    EXPECT_EQ(result.lines(),
              (std::vector<Json>{event("start", "Resolving group 'Foo'"), event("error", refusal),
                                 event("error", "Migration completed with errors")}))
        << result.out;

    EXPECT_FALSE(fs::exists(moved_folder()));
    EXPECT_EQ(entries_in(sd_), std::set<std::string>{});
    EXPECT_EQ(tree_of(game_folder()), source_tree);
    EXPECT_EQ(read_file(game_file()), game_file_before);
    EXPECT_EQ(read_file(library_.db_path()), database_before);
  }
};

TEST_P(FileSystemMatrix, MovesWholeOrIsRefusedBeforeCopying) {
  const MatrixRow& row = GetParam();
  install_game(row.game);
  const Tree source_tree = tree_of(game_folder());
  const std::string game_file_before = read_file(game_file());
  const std::string database_before = read_file(library_.db_path());

  const RunResult result = migrate();
  if (row.refused_for) {
    expect_refused(result, *row.refused_for, source_tree, game_file_before, database_before);
  } else {
    expect_moved(result, source_tree);
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, FileSystemMatrix, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<MatrixRow>& row) {
                           return test_name(row.param);
                         });

/// A game with a file past FAT's 4 GiB limit (sparse on the internal disk) and a card that is
/// asked about it: exFAT holds such a file but has no room, FAT cannot hold it at all.
struct LargeFileCard {
  FileSystem card;
  std::string refusal;  ///< how the folder's error begins; {type} is the card's type
};

class AFileOver4GiB : public TwoVolumes, public ::testing::WithParamInterface<LargeFileCard> {
 protected:
  void SetUp() override {
    TARNWICK_REQUIRE_LOOP_MOUNTS();
    if (auto reason = file_system_unavailable(GetParam().card.kind)) GTEST_SKIP() << *reason;
    TwoVolumes::SetUp();
    ASSERT_NO_FATAL_FAILURE(mount_disk("sd", GetParam().card));
    ASSERT_NO_FATAL_FAILURE(save_volumes());
  }

  static std::uintmax_t allocated_bytes(const fs::path& file) {
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0);
    return static_cast<std::uintmax_t>(info.st_blocks) * 512;
  }
};

// Asking must not write the file it asks about: exFAT cannot leave 4 GiB unwritten.
TEST_P(AFileOver4GiB, IsRefusedWithoutWritingGigabytesToTheCard) {
  const fs::path exe = sandbox_.write_file(game_folder() / "drive_c/Game/game.exe", "MZ");
  fs::resize_file(sandbox_.write_file(game_folder() / "drive_c/Game/data.pak", ""), 6ULL << 30);
  add_to_lutris(exe);
  const std::uintmax_t card_before = allocated_bytes(disk_->image());

  const RunResult result = migrate();
  EXPECT_EQ(result.exit_code, 1) << result.err;
  const std::string type = disk_->file_system_type();
  std::string refusal = GetParam().refusal;
  if (auto at = refusal.find("{type}"); at != std::string::npos) refusal.replace(at, 6, type);
  const auto lines = result.lines();
  ASSERT_EQ(lines.size(), 3u) << result.out;
  EXPECT_EQ(lines[1]["type"], "error");
  EXPECT_TRUE(lines[1]["message"].get<std::string>().starts_with(refusal)) << lines[1];
  EXPECT_LT(allocated_bytes(disk_->image()), card_before + (1 << 20));
  EXPECT_FALSE(fs::exists(moved_folder()));
}

INSTANTIATE_TEST_SUITE_P(
    Cards, AFileOver4GiB,
    ::testing::Values(
        LargeFileCard{{"exfat", FileSystemKind::exfat, {}, 5120},
                      "Not enough free space on sd for Foo: "},
        LargeFileCard{{"fat32", FileSystemKind::fat32, {}, 33},
                      "Refusing to migrate Foo: sd ({type}) cannot hold files larger than 4 GiB: "
                      "drive_c/Game/data.pak"}),
    [](const ::testing::TestParamInfo<LargeFileCard>& card) { return card.param.card.name; });

/// The target is a 33 MiB FAT32 card; fusefat reports no size for it, so no check of free
/// space can stop a game larger than the card before rsync runs out of room.
class MigrateOntoFat : public TwoVolumes {
 protected:
  void SetUp() override {
    TARNWICK_REQUIRE_LOOP_MOUNTS();
    if (auto reason = file_system_unavailable(FileSystemKind::fat32)) GTEST_SKIP() << *reason;
    TwoVolumes::SetUp();
    ASSERT_NO_FATAL_FAILURE(mount_disk("sd", {"fat32", FileSystemKind::fat32, {}, 33}));
    ASSERT_NO_FATAL_FAILURE(save_volumes());
  }

  /// A game of `parts` files of 8 MiB each.
  void install_large_game(int parts) {
    for (int index = 0; index < parts; ++index) {
      sandbox_.write_file(
          game_folder() / "drive_c/Game" / ("part-" + std::to_string(index) + ".pak"),
          std::string(8 << 20, static_cast<char>('a' + index)));
    }
    add_to_lutris(game_folder() / "drive_c/Game/part-0.pak");
  }
};

TEST_F(MigrateOntoFat, AGameLargerThanTheCardFailsInRsyncAndStaysWhereItWas) {
  install_large_game(5);
  const Tree source_tree = tree_of(game_folder());
  const std::string game_file_before = read_file(game_file());

  const RunResult result = migrate();
  EXPECT_EQ(result.exit_code, 1) << result.err;
  const auto lines = result.lines();
  ASSERT_GE(lines.size(), 4u) << result.out;
  EXPECT_EQ(lines[1], event("progress", "Copying Foo \u2192 sd", 0))
      << "the copy was never started";
  const auto failed = std::ranges::find_if(lines, [](const Json& line) {
    return line["type"] == "error" &&
           line["message"].get<std::string>().starts_with("rsync failed for Foo (code ");
  });
  ASSERT_NE(failed, lines.end()) << result.out;
  // fusefat answers a full card with EPERM, not ENOSPC: rsync's words for the failed write are
  // what tells running out of room apart from other failures.
  EXPECT_NE(
      (*failed)["message"].get<std::string>().find("write failed on \"" + moved_folder().string()),
      std::string::npos)
      << *failed;
  EXPECT_EQ(lines.back(), event("error", "Migration completed with errors"));
  EXPECT_EQ(std::ranges::count(lines, "verify", [](const Json& line) { return line["type"]; }), 0)
      << result.out;

  EXPECT_EQ(tree_of(game_folder()), source_tree);
  EXPECT_EQ(read_file(game_file()), game_file_before);
}

}  // namespace
}  // namespace tarnwick::testing
