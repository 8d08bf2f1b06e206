/*
 * Runs a table of folders through migration_source_risk and migration_refusal_reason, with HOME
 * fixed by ScopedEnv.
 */
#include "migration/source_check.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"

namespace tarnwick::migration {
namespace {

TEST(SourceCheckTest, MigrationSourceRefusals) {
  testing::ScopedEnv env;
  env.set("HOME", "/home/player");
  const storage::StorageRoots roots = {{"internal", "/home/player/Games/"},
                                       {"sd", "/run/media/sd/Games"},
                                       {"share", "/mnt/Windows PC/Games"},
                                       {"inner", "/home/player/Games/Big/inner"},
                                       {"opt", "/opt/games"}};
  struct Case {
    std::string folder;
    std::optional<std::string> reason;
  };
  // "/x/.." and "//./home/..//" fold to the root before judging; "Big" holds the "inner" root,
  // "Card" holds the "usb" mount path, and "/opt/games/Foo" is refused as a system folder even
  // though "opt" is a configured root.
  const Case cases[] = {
      {"///", "is the filesystem root"},
      {"/.", "is the filesystem root"},
      {"/x/..", "is the filesystem root"},
      {"//./home/..//", "is the filesystem root"},
      {"/home/player", "is the home directory or one of its parents"},
      {"/home/", "is the home directory or one of its parents"},
      {"/mnt/Windows PC/Games/Foo", "is on a Windows PC share"},
      {"/home/player/Games/.", "is a storage location itself, not a game directory"},
      {"/run/media/sd/Games/", "is a storage location itself, not a game directory"},
      {"/srv/Foo", "is not inside any configured storage location"},
      {"/run/media/sd/Games2/Foo", "is not inside any configured storage location"},
      {"/home/player/Games/Foo", std::nullopt},
      {"/run/media/sd/Games/Bar/../Baz", std::nullopt},
      {"/home/player/Games/Big", "holds a storage location, a mount path or the home directory"},
      {"/run/media/sd/Games/Card", "holds a storage location, a mount path or the home directory"},
      {"/opt/games/Foo", "is a system folder"},
  };
  // The second argument lists mount paths; "usb" is what makes "Card" a folder that holds one.
  const storage::FolderSafety safety(roots, {{"usb", "/run/media/sd/Games/Card/usb"}});
  // Maps a risk to its refusal text so the table can hold plain strings, with nothing meaning
  // allowed.
  auto reason_for = [&](const std::string& folder) -> std::optional<std::string> {
    auto risk = migration_source_risk(folder, safety);
    return risk ? std::optional(migration_refusal_reason(*risk)) : std::nullopt;
  };
  for (const auto& [folder, reason] : cases) EXPECT_EQ(reason_for(folder), reason) << folder;
  env.unset("HOME");
  // A missing HOME must not turn an allowed folder into a refusal.
  EXPECT_EQ(reason_for("/home/player/Games/Foo"), std::nullopt);
}

}  // namespace
}  // namespace tarnwick::migration
