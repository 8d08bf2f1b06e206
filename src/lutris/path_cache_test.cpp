/*
 * Tests the path cache edits on files written and read by Python's json module, so results are
 * judged as Lutris would see them. The fixture's helpers run python3 with the sandbox cache path
 * as argument, so these tests need python3.
 */
#include "lutris/path_cache.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace tarnwick::lutris {
namespace {

namespace fs = std::filesystem;

/// Lutris writes its path cache with Python's json.dump(..., indent=2); these run Python.
constexpr const char* kWriteAsLutris =
    "import json, sys; json.dump(json.loads(sys.argv[2]), open(sys.argv[1], 'w'), indent=2)";
// Prints the loaded cache as compact JSON in member order, so a test compares one line of text.
constexpr const char* kReadAsLutris =
    "import json, sys; print(json.dumps(json.load(open(sys.argv[1]))))";

class PathCacheTest : public ::testing::Test {
 protected:
  void write_as_lutris(const std::string& entries_json) {
    auto written = sandbox_.run_program("python3", {"-c", kWriteAsLutris, cache(), entries_json});
    // ASSERT in a void helper ends only the helper, not the calling test.
    ASSERT_EQ(written.exit_code, 0) << written.err;
  }
  /// What Lutris reads back, as compact JSON in the file's order.
  std::string read_as_lutris() {
    auto read = sandbox_.run_program("python3", {"-c", kReadAsLutris, cache()});
    EXPECT_EQ(read.exit_code, 0) << read.err;
    return read.out;
  }
  std::string cache() const { return (sandbox_.root() / "game-paths.json").string(); }

  testing::Sandbox sandbox_;
};

TEST_F(PathCacheTest, AMovePointsTheFolderAndWhatLiesInItAtTheCopyKeepingTheRestAsLutrisWrote) {
  // Besides the entries to move, the cache holds a number value, a sibling folder Foo2 and
  // non-ASCII text, all of which must stay as they are.
  write_as_lutris(R"({"12": "/games/Foo/drive_c/foo.exe", "3": "/games/Foo2/x.exe",
                      "7": "/games/Foo", "40": "/games/Ünïcode/y.exe", "5": 17})");
  // /games/Foo2 shares the text but not a whole component with /games/Foo, so only entries 12 and
  // 7 move.
  ASSERT_TRUE(move_path_cache_entries(cache(), "/games/Foo", "/sd/Games/Foo"));
  const std::string expected =
      R"({"12": "/sd/Games/Foo/drive_c/foo.exe", "3": "/games/Foo2/x.exe", "7": "/sd/Games/Foo", )"
      R"("40": "/games/\u00dcn\u00efcode/y.exe", "5": 17})";
  EXPECT_EQ(read_as_lutris(), expected + "\n");
  // Byte for byte what Lutris itself would have written for these entries.
  const std::string ours = testing::read_file(cache());
  // Rewriting the expected entries through Python and comparing bytes checks indentation, escaping
  // and the lack of a final line break.
  write_as_lutris(expected);
  EXPECT_EQ(ours, testing::read_file(cache()));
}

TEST_F(PathCacheTest, ARemovalDropsTheGamesEntryOnly) {
  write_as_lutris(R"({"12": "/games/Foo/foo.exe", "120": "/games/Bar/bar.exe"})");
  ASSERT_TRUE(forget_path_cache_entry(cache(), 12));
  // Entry 120 survives though its key begins with 12: the key is matched whole.
  EXPECT_EQ(read_as_lutris(), "{\"120\": \"/games/Bar/bar.exe\"}\n");
}

TEST_F(PathCacheTest, AMissingOrForeignCacheIsLeftAsItIs) {
  ASSERT_TRUE(move_path_cache_entries(cache(), "/games/Foo", "/sd/Foo"));
  EXPECT_FALSE(fs::exists(cache())) << "Lutris builds a missing cache itself";
  // An array, an unclosed object and an empty file must each stay unchanged through both edits.
  for (const std::string text : {"[\"/games/Foo\"]", "{\"12\": \"/games/Foo\"", ""}) {
    sandbox_.write_file(cache(), text);
    ASSERT_TRUE(move_path_cache_entries(cache(), "/games/Foo", "/sd/Foo"));
    ASSERT_TRUE(forget_path_cache_entry(cache(), 12));
    EXPECT_EQ(testing::read_file(cache()), text);
  }
}

TEST_F(PathCacheTest, ACacheThatCannotBeReadFails) {
  // A folder at the cache's path exists but cannot be read as a file, so the edit fails with the
  // read prefix.
  fs::create_directories(cache());
  auto moved = move_path_cache_entries(cache(), "/games/Foo", "/sd/Foo");
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error().message(), "read " + cache() + ": " + cache() + " is not a regular file");
}

}  // namespace
}  // namespace tarnwick::lutris
