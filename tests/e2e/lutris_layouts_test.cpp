// Lutris where players have it: the older layout, a current Lutris's data folder, the Flatpak
// and XDG folders. In each, `list` finds the games, `migrate` points the game file, the row's
// directory and the path cache at the copy, and `remove` deletes the game file, the path cache
// entry and the launchers, and nothing of another game.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "support/lutris_library.h"
#include "support/lutris_yaml.h"
#include "support/migrate_events.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

/// Where a layout keeps each thing, relative to the sandbox's root; home/ is HOME.
struct LutrisLayout {
  // Becomes the suffix of each test's name through the generator passed to
  // INSTANTIATE_TEST_SUITE_P.
  std::string name;
  bool xdg_data_home;   ///< whether XDG_DATA_HOME (data/) is set
  bool xdg_cache_home;  ///< whether XDG_CACHE_HOME (cache/) is set
  // db, games and path_cache are relative to the sandbox root and are resolved through at().
  std::string db;
  std::string games;
  std::string path_cache;
  std::string menu;  ///< where Lutris writes the game's menu entry
};

// Lutris's Flatpak folder under HOME; the Flatpak layout keeps both its data and its cache inside
// it.
const std::string kFlatpak = "home/.var/app/net.lutris.Lutris";

// Five layouts in all. In XdgDataOfTheOlderLayout only XDG_DATA_HOME is set, so the database and
// the menu follow data/, while the games folder stays in config/ and the path cache stays in
// home/.cache.
const LutrisLayout kLayouts[] = {
    {"Older", false, false, "home/.local/share/lutris/pga.db", "config/lutris/games",
     "home/.cache/lutris/game-paths.json", "home/.local/share/applications"},
    {"Current", false, false, "home/.local/share/lutris/pga.db", "home/.local/share/lutris/games",
     "home/.cache/lutris/game-paths.json", "home/.local/share/applications"},
    {"Flatpak", false, false, kFlatpak + "/data/lutris/pga.db", kFlatpak + "/data/lutris/games",
     kFlatpak + "/cache/lutris/game-paths.json", "home/.local/share/applications"},
    {"XdgFolders", true, true, "data/lutris/pga.db", "data/lutris/games",
     "cache/lutris/game-paths.json", "data/applications"},
    {"XdgDataOfTheOlderLayout", true, false, "data/lutris/pga.db", "config/lutris/games",
     "home/.cache/lutris/game-paths.json", "data/applications"},
};

/// Lutris writes its path cache with json.dump(..., indent=2) and reads it with json.load.
constexpr const char* kWriteAsLutris =
    "import json, sys; json.dump(json.loads(sys.argv[2]), open(sys.argv[1], 'w'), indent=2)";
// Reading the cache back through Python's json parses it as Lutris would, so comparisons ignore
// its indentation.
constexpr const char* kReadAsLutris =
    "import json, sys; print(json.dumps(json.load(open(sys.argv[1]))))";

/// A desktop entry as Lutris writes one for the game `id`.
std::string launcher_of(std::int64_t id) {
  // The launcher starts Lutris with the game's id in the rungameid URL, which ties each launcher
  // to one game. The leading newline is part of the written content.
  return "\n[Desktop Entry]\nType=Application\nName=Game\nIcon=lutris_game\n"
         "Exec=env LUTRIS_SKIP_INIT=1 lutris lutris:rungameid/" +
         std::to_string(id) + "\nCategories=Game\nTryExec=lutris\n";
}

// Runs each test once per LutrisLayout. SetUp builds two games, Foo and Bar, and gives each a game
// file, a database row, a path cache entry and two launchers.
class LutrisLayouts : public ::testing::TestWithParam<LutrisLayout> {
 protected:
  void SetUp() override {
    // The sandbox's XDG_DATA_HOME is removed unless the layout uses data/. XDG_CACHE_HOME is set
    // only for layouts that expect cache/.
    if (!GetParam().xdg_data_home) sandbox_.unset_env("XDG_DATA_HOME");
    if (GetParam().xdg_cache_home) sandbox_.set_env("XDG_CACHE_HOME", at("cache").string());
    sandbox_.set_env("MIGRATE_OWNER", "root");
    sandbox_.set_env("MIGRATE_GROUP", "root");
    fs::create_directories(internal_);
    fs::create_directories(sd_);
    const Json volumes =
        Json::array({{{"id", "internal"}, {"kind", "local"}, {"root", internal_.string()}},
                     {{"id", "sd"}, {"kind", "local"}, {"root", sd_.string()}}});
    // Registers the two volumes by handing `volumes save` their list as JSON.
    ASSERT_EQ(sandbox_.run({"volumes", "save"}, volumes.dump()).exit_code, 0);
    foo_id_ = add_game("foo", internal_ / "Foo");
    bar_id_ = add_game("bar", internal_ / "Bar");
    // The path cache maps each game id, written as a string, to that game's executable path.
    write_path_cache(Json{{std::to_string(foo_id_), exe_in(internal_ / "Foo")},
                          {std::to_string(bar_id_), exe_in(internal_ / "Bar")}});
    // Each game gets one launcher in the layout's menu folder and one on the desktop, both named
    // net.lutris.<slug>-<id>.desktop; for example, net.lutris.bar-2.desktop for id 2.
    for (const auto& [slug, id] : {std::pair{"foo", foo_id_}, std::pair{"bar", bar_id_}}) {
      const std::string name =
          "net.lutris." + std::string(slug) + "-" + std::to_string(id) + ".desktop";
      sandbox_.write_file(at(GetParam().menu) / name, launcher_of(id));
      sandbox_.write_file(sandbox_.home() / "Desktop" / name, launcher_of(id));
    }
  }

  fs::path at(const std::string& relative) const { return sandbox_.root() / relative; }
  static std::string exe_in(const fs::path& folder) {
    // Every game folder has a Wine prefix shape, with its executable at drive_c/Game/game.exe.
    return (folder / "drive_c/Game/game.exe").string();
  }

  /// A Wine game in `folder`, its own prefix, its row naming the folder, its file as Lutris
  /// writes it.
  std::int64_t add_game(const std::string& slug, const fs::path& folder) {
    fs::create_directories(folder / "drive_c/Game");
    // "MZ" followed by the slug gives each executable distinct content.
    std::ofstream(folder / "drive_c/Game/game.exe") << "MZ" << slug;
    // The game file is named after the slug, and the row's configpath is that same slug, so the
    // row and the file point at each other.
    write_lutris_yaml(lutris_game_config(exe_in(folder), folder.string()),
                      library_.games_dir() / (slug + ".yml"));
    return library_.add_game({.name = slug,
                              .slug = slug,
                              .runner = "wine",
                              .directory = folder.string(),
                              .configpath = slug});
  }

  void write_path_cache(const Json& entries) {
    // The parent folder is created first, because Python's open does not create missing folders.
    fs::create_directories(at(GetParam().path_cache).parent_path());
    RunResult written = sandbox_.run_program(
        "python3", {"-c", kWriteAsLutris, at(GetParam().path_cache).string(), entries.dump()});
    ASSERT_EQ(written.exit_code, 0) << written.err;
  }
  Json read_path_cache() {
    RunResult read =
        sandbox_.run_program("python3", {"-c", kReadAsLutris, at(GetParam().path_cache).string()});
    EXPECT_EQ(read.exit_code, 0) << read.err;
    return Json::parse(read.out);
  }
  std::string directory_of(std::int64_t id) {
    RunResult row = sandbox_.run_program(
        "sqlite3", {library_.db_path().string(),
                    "SELECT directory FROM games WHERE id = " + std::to_string(id)});
    // The sqlite3 shell ends its output with a newline, which the checks below include in their
    // expected values.
    return row.out;
  }

  Sandbox sandbox_;
  fs::path internal_ = sandbox_.root() / "internal/Games";
  fs::path sd_ = sandbox_.root() / "sd/Games";
  // Members initialise in declaration order, so sandbox_ already exists when at() resolves the
  // layout's database and games paths.
  LutrisLibrary library_{at(GetParam().db), at(GetParam().games)};
  std::int64_t foo_id_ = 0;
  std::int64_t bar_id_ = 0;
};

TEST_P(LutrisLayouts, ListMoveAndRemoveFindEverythingLutrisKeeps) {
  Json listed = sandbox_.run_json({"list"});
  ASSERT_EQ(listed["groups"].size(), 2u) << listed.dump();
  EXPECT_EQ(listed["groups"][1]["key"], "Foo");
  EXPECT_EQ(listed["groups"][1]["dirs"], Json::array({(internal_ / "Foo").string()}));
  EXPECT_EQ(listed["groups"][1]["location"], "internal");

  // Moving Foo to sd must update three records: the game file's exe, the row's directory and the
  // path cache. Bar's entries must stay as they were.
  RunResult moved = sandbox_.run({"migrate", "--group", "Foo", "--target", "sd"});
  ASSERT_EQ(moved.exit_code, 0) << moved.out << moved.err;
  EXPECT_EQ(moved.lines().back(), event("done", "Migration of 'Foo' to sd complete"));
  EXPECT_FALSE(fs::exists(internal_ / "Foo"));
  EXPECT_EQ(read_lutris_yaml(library_.games_dir() / "foo.yml")["game"]["exe"], exe_in(sd_ / "Foo"));
  EXPECT_EQ(directory_of(foo_id_), (sd_ / "Foo").string() + "\n");
  EXPECT_EQ(directory_of(bar_id_), (internal_ / "Bar").string() + "\n");
  EXPECT_EQ(read_path_cache(), (Json{{std::to_string(foo_id_), exe_in(sd_ / "Foo")},
                                     {std::to_string(bar_id_), exe_in(internal_ / "Bar")}}));

  // These paths are built before removal, since the files are gone afterwards.
  const std::string bar_launcher = "net.lutris.bar-" + std::to_string(bar_id_) + ".desktop";
  const fs::path bar_menu = at(GetParam().menu) / bar_launcher;
  const fs::path bar_desktop = sandbox_.home() / "Desktop" / bar_launcher;
  const std::string bar_yaml = (library_.games_dir() / "bar.yml").string();
  RunResult removed = sandbox_.run({"remove", "--slug", "bar", "--execute"});
  ASSERT_EQ(removed.exit_code, 0) << removed.out << removed.err;
  const Json report = removed.lines().at(0);
  // The report lists deletions in order: the prefix folder, the database row, the game file, then
  // the menu launcher before the desktop launcher.
  EXPECT_EQ(
      report["deleted"],
      Json::array({{{"kind", "prefix"}, {"path", (internal_ / "Bar").string()}},
                   {{"kind", "lutris-db"}, {"path", "lutris db id=" + std::to_string(bar_id_)}},
                   {{"kind", "yaml"}, {"path", bar_yaml}},
                   {{"kind", "launcher"}, {"path", bar_menu.string()}},
                   {{"kind", "launcher"}, {"path", bar_desktop.string()}}}));
  EXPECT_FALSE(fs::exists(bar_yaml));
  EXPECT_FALSE(fs::exists(bar_menu));
  EXPECT_FALSE(fs::exists(bar_desktop));
  // Only Bar's entry leaves the path cache; Foo's moved path stays.
  EXPECT_EQ(read_path_cache(), (Json{{std::to_string(foo_id_), exe_in(sd_ / "Foo")}}));
  // Nothing of the other game.
  const std::string foo_launcher = "net.lutris.foo-" + std::to_string(foo_id_) + ".desktop";
  EXPECT_TRUE(fs::exists(at(GetParam().menu) / foo_launcher));
  EXPECT_TRUE(fs::exists(sandbox_.home() / "Desktop" / foo_launcher));
  EXPECT_TRUE(fs::exists(library_.games_dir() / "foo.yml"));
  EXPECT_TRUE(fs::exists(sd_ / "Foo/drive_c/Game/game.exe"));
}

// Names each instance after its layout, for example
// ListMoveAndRemoveFindEverythingLutrisKeeps/Flatpak.
INSTANTIATE_TEST_SUITE_P(Layouts, LutrisLayouts, ::testing::ValuesIn(kLayouts),
                         [](const auto& layout) { return layout.param.name; });

// Lutris holds pga.db past the busy timeout: the folder fails naming it, nothing of Lutris's
// changes, and the old copy stays.
TEST(LutrisHeldDatabase, AMoveLeavesTheOldCopyAndSaysSo) {
  Sandbox sandbox;
  sandbox.set_env("MIGRATE_OWNER", "root");
  sandbox.set_env("MIGRATE_GROUP", "root");
  const fs::path internal = sandbox.root() / "internal/Games";
  const fs::path sd = sandbox.root() / "sd/Games";
  fs::create_directories(internal / "Foo/drive_c/Game");
  fs::create_directories(sd);
  std::ofstream(internal / "Foo/drive_c/Game/game.exe") << "MZ";
  ASSERT_EQ(
      sandbox
          .run({"volumes", "save"},
               Json::array({{{"id", "internal"}, {"kind", "local"}, {"root", internal.string()}},
                            {{"id", "sd"}, {"kind", "local"}, {"root", sd.string()}}})
                   .dump())
          .exit_code,
      0);
  LutrisLibrary library(sandbox);
  library.add_game_with_file({.name = "Foo",
                              .slug = "foo",
                              .runner = "wine",
                              .directory = (internal / "Foo").string(),
                              .configpath = "foo"},
                             (internal / "Foo/drive_c/Game/game.exe").string(),
                             (internal / "Foo").string());
  const std::string game_file = read_file(library.games_dir() / "foo.yml");

  RunResult moved;
  {
    // The write lock lasts only for this block: migrate runs while it is held, and the checks
    // below run after it is released.
    const auto lock = library.write_lock();
    moved = sandbox.run({"migrate", "--group", "Foo", "--target", "sd"});
  }
  EXPECT_EQ(moved.exit_code, 1);
  const auto lines = moved.lines();
  ASSERT_GE(lines.size(), 2u) << moved.out;
  // The database failure is the second-to-last event, and the overall error comes last. The
  // process exits with code 1.
  EXPECT_EQ(lines[lines.size() - 2],
            event("error", "Could not update Lutris database " + library.db_path().string() +
                               ": database is locked"));
  EXPECT_EQ(lines.back(), event("error", "Migration completed with errors"));
  EXPECT_TRUE(fs::exists(internal / "Foo/drive_c/Game/game.exe"));
  // The game file must match, byte for byte, the text read before the attempted move.
  EXPECT_EQ(read_file(library.games_dir() / "foo.yml"), game_file);
}

}  // namespace
}  // namespace tarnwick::testing
