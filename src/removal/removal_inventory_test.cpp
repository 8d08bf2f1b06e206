/*
 * Tests load_removal_inventory against a Lutris library built in a sandbox. One test reads rows of
 * several runners and checks trimming, cleaned folders, placeholder prefixes passed over and game
 * files that are absent. The other turns a missing or locked database into an error carrying its
 * message.
 */
#include "removal/removal_inventory.h"

#include <gtest/gtest.h>

#include "support/lutris_library.h"
#include "support/sandbox.h"

namespace tarnwick::removal {
namespace {

TEST(RemovalInventoryTest, ReadsWineGamesWithTheirFilesAndPlaceholdersPassedOver) {
  storage::VolumeHealth health;
  testing::Sandbox sandbox;
  testing::LutrisLibrary library(sandbox);
  const std::string games = (sandbox.root() / "games").string();
  // A Linux row is still read, since its folders may keep other games' folders from deletion.
  library.add_game(
      {.name = " Linux ", .slug = "linux", .runner = "linux", .directory = games + "/L"});
  library.add_game({.name = " Foo ",
                    .slug = "  foo ",
                    .runner = "wine",
                    .directory = games + "/Foo/",
                    .configpath = "foo"});
  // Of the three prefixes, $GAMEDIR and _xXx-later are placeholders, so the test expects the
  // quoted games/Foo as the prefix.
  library.write_game_file("foo", "game:\n  exe: \"" + games +
                                     "/Foo/drive_c/x/foo.exe\"\n  prefix: $GAMEDIR\n"
                                     "wine:\n  prefix: _xXx-later\n  prefix: '" +
                                     games + "/Foo'\n");
  // Bare has a configpath but no game file is written: its yaml_path stays while its prefix comes
  // from directory.
  library.add_game({.name = "Bare",
                    .slug = "bare",
                    .runner = "wine",
                    .directory = games + "/Bare",
                    .configpath = "bare"});
  // Without a directory or configpath, Nothing gets neither a prefix nor a game file path.
  library.add_game({.name = "Nothing", .slug = "nothing", .runner = "wine"});

  auto inventory = load_removal_inventory(health, library.db_path().string(),
                                          library.games_dir().string(), {{"internal", games}});
  ASSERT_TRUE(inventory) << inventory.error();
  ASSERT_EQ(inventory->size(), 4u) << "every runner's games, which keep their folders";
  EXPECT_EQ((*inventory)[0].runner, "linux");
  EXPECT_EQ((*inventory)[0].directory, games + "/L");
  // Dropping the Linux row moves Foo to index 0, Bare to 1 and Nothing to 2.
  inventory->erase(inventory->begin());
  const RemovalCandidate& foo = (*inventory)[0];
  EXPECT_EQ(foo.runner, "wine");
  EXPECT_EQ(foo.slug, "foo");
  EXPECT_EQ(foo.name, "Foo");
  // The trailing slash of the written directory is cleaned away.
  EXPECT_EQ(foo.directory, games + "/Foo");
  EXPECT_EQ(foo.exe, games + "/Foo/drive_c/x/foo.exe");
  EXPECT_EQ(foo.prefix, games + "/Foo");
  // The install folder found for the exe is games/Foo, the prefix, so candidate_from_game resets
  // it.
  EXPECT_EQ(foo.install_dir, std::nullopt) << "the install folder is the prefix";
  EXPECT_EQ(foo.yaml_path, (library.games_dir() / "foo.yml").string());

  const RemovalCandidate& bare = (*inventory)[1];
  EXPECT_EQ(bare.yaml_path, (library.games_dir() / "bare.yml").string()) << "kept though missing";
  EXPECT_EQ(bare.exe, std::nullopt);
  EXPECT_EQ(bare.prefix, games + "/Bare");
  EXPECT_EQ((*inventory)[2].prefix, std::nullopt);
  EXPECT_EQ((*inventory)[2].yaml_path, std::nullopt);
}

TEST(RemovalInventoryTest, DatabaseFaultsAreErrors) {
  storage::VolumeHealth health;
  testing::Sandbox sandbox;
  // Without a database file, the error names the path that was looked for.
  auto missing = load_removal_inventory(health, (sandbox.root() / "none.db").string(), "", {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(),
            "Lutris DB not found: " + (sandbox.root() / "none.db").string());

  testing::LutrisLibrary library(sandbox);
  library.add_game({.name = "Foo", .slug = "foo", .runner = "wine"});
  // Holding the lock during the read makes the database's own text the error.
  auto lock = library.lock();
  auto locked = load_removal_inventory(health, library.db_path().string(), "", {});
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().message(), "database is locked");
}

}  // namespace
}  // namespace tarnwick::removal
