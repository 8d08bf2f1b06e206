#include "migration/started_moves.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "migration/finish_folder.h"
#include "migration/folder_fingerprint.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tarnwick::migration {
namespace {

namespace fs = std::filesystem;

/// A move killed after its Lutris rewrite began: the copy on "sd", the old copy on "internal",
/// a game file still pointing at the old one.
class StartedMovesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.set("HOME", (root_.path() / "internal").string());
    safety_ = storage::FolderSafety({{"internal", (root_.path() / "internal/Games").string()},
                                     {"sd", (root_.path() / "sd/Games").string()}},
                                    {});
    for (const fs::path& folder : {old_copy(), copy()}) {
      fs::create_directories(folder / "drive_c");
      std::ofstream(folder / "drive_c/game.exe") << std::string(64 * 1024, 'x');
    }
    fs::create_directories(games_dir());
    std::ofstream(games_dir() / "foo.yml")
        << "game:\n  exe: " << (old_copy() / "drive_c/game.exe").string() << "\n";
  }
  testing::ScopedEnv env_;

  fs::path old_copy() const { return root_.path() / "internal/Games/Foo"; }
  fs::path copy() const { return root_.path() / "sd/Games/Foo"; }
  fs::path games_dir() const { return root_.path() / "lutris/games"; }
  MoveRecords records() {
    return {.lutris = {.games_dir = games_dir().string()},
            .started_dir = (root_.path() / "moves-started").string(),
            .safety = safety_,
            .diagnostic = [&](const std::string& line) { diagnostics_.push_back(line); }};
  }
  /// Records the move as a move does once its copy is verified.
  void record(const FolderMove& recorded) {
    auto fingerprint = folder_fingerprint(recorded.folder);
    ASSERT_TRUE(fingerprint.has_value());
    ASSERT_TRUE(record_started_move(records().started_dir, recorded, *fingerprint).has_value());
  }
  FolderMove move() const {
    return {.folder = old_copy().string(),
            .destination = copy().string(),
            .name = "Foo",
            .source_root = (root_.path() / "internal/Games").string(),
            .target_root = (root_.path() / "sd/Games").string()};
  }

  std::vector<core::ProgressEvent> finish() {
    std::vector<core::ProgressEvent> events;
    finish_started_moves(records(),
                         [&](const core::ProgressEvent& event) { events.push_back(event); });
    return events;
  }

  testing::TempFolder root_{"started_moves_"};
  storage::FolderSafety safety_;
  std::vector<std::string> diagnostics_;
};

TEST_F(StartedMovesTest, AWholeCopyTakesTheOldOnesPlace) {
  record(move());
  const auto events = finish();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].message, "Updated Lutris config paths");
  EXPECT_EQ(events[1].message, "Removed old copy of Foo");
  EXPECT_FALSE(fs::exists(old_copy()));
  EXPECT_EQ(testing::read_file(games_dir() / "foo.yml"),
            "game:\n  exe: " + (copy() / "drive_c/game.exe").string() + "\n");
  EXPECT_TRUE(started_moves(records().started_dir).empty());
}

/// The stages of the records in the folder, in record order.
std::vector<MoveStage> stages(const std::string& dir) {
  std::vector<MoveStage> found;
  for (const StartedMove& started : started_moves(dir)) found.push_back(started.stage);
  return found;
}

// Whatever happened to the copy since, the old copy is kept unless the copy is still whole; a
// copy that is still there stays recorded as the program's own, for the next move to carry on.
TEST_F(StartedMovesTest, TheOldCopyStaysUnlessTheCopyIsStillWhole) {
  for (const bool copy_gone : {true, false}) {
    SCOPED_TRACE(copy_gone ? "copy gone" : "copy cut short");
    if (copy_gone) {
      fs::remove_all(copy());
    } else {
      fs::create_directories(copy() / "drive_c");
      std::ofstream(copy() / "drive_c/game.exe", std::ios::trunc) << "x";
    }
    record(move());
    EXPECT_TRUE(finish().empty());
    EXPECT_TRUE(fs::exists(old_copy() / "drive_c/game.exe"));
    EXPECT_NE(testing::read_file(games_dir() / "foo.yml").find(old_copy().string()),
              std::string::npos);
    EXPECT_EQ(stages(records().started_dir),
              copy_gone ? std::vector<MoveStage>{} : std::vector<MoveStage>{MoveStage::copying});
  }
}

// The player went on playing from the old folder after the move was killed: a newer save there
// must not be deleted for the copy made before it. The copy stays the program's own.
TEST_F(StartedMovesTest, AnOldFolderThatChangedIsLeftWhereItIs) {
  record(move());
  std::ofstream(old_copy() / "drive_c/save.dat") << "slot 2";
  const auto events = finish();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].message,
            "Left " + old_copy().string() +
                " where it is: it changed after it was copied; move it again to finish");
  EXPECT_EQ(events[0].type, core::ProgressEventType::progress);
  EXPECT_EQ(testing::read_file(old_copy() / "drive_c/save.dat"), "slot 2");
  EXPECT_NE(testing::read_file(games_dir() / "foo.yml").find(old_copy().string()),
            std::string::npos);
  EXPECT_EQ(stages(records().started_dir), std::vector<MoveStage>{MoveStage::copying});
}

// A copy begun is never finished from its record (it was not verified); its record stays while
// the copy is there, and goes with it.
TEST_F(StartedMovesTest, ACopyBegunIsKeptOnlyWhileItIsThere) {
  const std::string dir = records().started_dir;
  const std::string record = new_move_record(dir);
  ASSERT_TRUE(write_started_move({.move = move(), .stage = MoveStage::copying, .record = record}));
  EXPECT_TRUE(finish().empty());
  EXPECT_TRUE(fs::exists(old_copy() / "drive_c/game.exe"));
  EXPECT_EQ(stages(dir), std::vector<MoveStage>{MoveStage::copying});
  fs::remove_all(copy());
  EXPECT_TRUE(finish().empty());
  EXPECT_EQ(stages(dir), std::vector<MoveStage>{});
}

// Records written before copies were recorded name no stage: they were all verified moves. A
// stage no version wrote makes the record no record.
TEST_F(StartedMovesTest, TheStageOfARecordAsWritten) {
  const std::string dir = records().started_dir;
  const std::string common = R"("folder": "/g/Foo", "destination": "/sd/Foo", "name": "Foo",)"
                             R"( "sourceRoot": "/g", "targetRoot": "/sd")";
  const std::pair<std::string, std::vector<MoveStage>> cases[] = {
      {"{" + common + "}", {MoveStage::verified}},
      {R"({"stage": "verified", )" + common + "}", {MoveStage::verified}},
      {R"({"stage": "copying", )" + common + "}", {MoveStage::copying}},
      {R"({"stage": "done", )" + common + "}", {}},
      {R"({"stage": 1, )" + common + "}", {}},
  };
  for (const auto& [text, expected] : cases) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir + "/1.json") << text;
    EXPECT_EQ(stages(dir), expected) << text;
  }
}

// A record is a hint: one that names the home folder, a folder outside every storage root, or
// keeps no fingerprint is set aside and never carried out.
TEST_F(StartedMovesTest, ARecordNamingWhatNoMoveMayDeleteIsSetAside) {
  fs::create_directories(root_.path() / "Documents");
  std::ofstream(root_.path() / "Documents/letter.txt") << "keep";
  const std::string dir = records().started_dir;
  struct Case {
    std::string name;
    std::string folder;
    bool fingerprinted;
  };
  const Case cases[] = {
      {"the home folder", (root_.path() / "internal").string(), true},
      {"outside every root", (root_.path() / "Documents").string(), true},
      {"no fingerprint", old_copy().string(), false},
  };
  for (const auto& [name, folder, fingerprinted] : cases) {
    SCOPED_TRACE(name);
    FolderMove crafted = move();
    crafted.folder = folder;
    // A record that matches the folder as it is now: only the rule can stop it.
    auto written =
        record_started_move(dir, crafted, fingerprinted ? folder_fingerprint(folder).value() : "");
    ASSERT_TRUE(written.has_value());
    diagnostics_.clear();
    EXPECT_TRUE(finish().empty());
    ASSERT_EQ(diagnostics_.size(), 1u);
    EXPECT_TRUE(diagnostics_[0].starts_with("set aside the move record " + *written + " as " +
                                            *written + ".rejected"))
        << diagnostics_[0];
    EXPECT_TRUE(fs::exists(*written + ".rejected"));
    EXPECT_TRUE(started_moves(dir).empty());
  }
  EXPECT_EQ(testing::read_file(root_.path() / "Documents/letter.txt"), "keep");
  EXPECT_TRUE(fs::exists(old_copy() / "drive_c/game.exe"));
}

}  // namespace
}  // namespace tarnwick::migration
