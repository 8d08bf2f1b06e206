/*
 * Checks build_game_groups against JSON expectations. Each case builds LutrisGame records, mostly
 * through wine(), and renders the resulting groups with to_json. It then compares them with the
 * parsed expected array by expect_elements, keyed on "key". The cases cover mixed locations, key
 * fallbacks, how "missing" combines with a real location, duplicate names, the directory fallback,
 * runner filtering and title order.
 */
#include "lutris/game_groups.h"

#include <gtest/gtest.h>

#include "support/json_fields.h"

namespace tarnwick::lutris {
namespace {

// Paths under /srv or /other sit under none of these roots, so their location is "missing".
const StorageRoots kRoots = {
    {"internal", "/games"}, {"sd", "/run/media/sd/Games"}, {"aux", "/aux"}};

LutrisGame wine(std::optional<std::string> name, std::optional<std::string> exe,
                std::optional<std::string> prefix, std::optional<std::string> slug = std::nullopt) {
  // Sets the runner to lower-case "wine"; cases needing another runner or a directory build
  // LutrisGame directly.
  return LutrisGame{.slug = slug, .name = name, .runner = "wine", .exe = exe, .prefix = prefix};
}

core::Json groups_json(const std::vector<GameGroup>& groups) {
  core::Json json = core::Json::array();
  for (const auto& group : groups) json.push_back(to_json(group));
  return json;
}

TEST(GameGroupsTest, Grouping) {
  struct Case {
    std::string what;
    std::vector<LutrisGame> games;
    std::string expected;  ///< the groups, a JSON array
  };
  // Both prefixes end in a "foo" folder, so the two games form one group, titled "foo" because it
  // has two names. Its folders lie on internal and sd, so it is mixed.
  const Case cases[] = {
      {"shared prefix folder name on two locations is mixed",
       {wine("Foo", "/games/Foo/foo.exe", "/games/pfx/foo"),
        wine("Foo Launcher", "/run/media/sd/Games/FooL/l.exe", "/other/foo/")},
       R"([{"dirs":["/games/Foo","/run/media/sd/Games/FooL"],"games":["Foo","Foo Launcher"],)"
       R"("key":"foo","location":"mixed","mixed":true,"sizeBytes":null,"title":"foo"}])"},
      {"key from slug, then name, then unknown",
       {wine("Named", std::nullopt, std::nullopt, "the-slug"), wine("Foo", std::nullopt, "/"),
        wine(std::nullopt, std::nullopt, std::nullopt)},
       R"([{"dirs":[],"games":[""],"key":"unknown","location":"missing","mixed":false,)"
       R"("sizeBytes":null,"title":""},)"
       R"({"dirs":[],"games":["Foo"],"key":"Foo","location":"missing","mixed":false,)"
       R"("sizeBytes":null,"title":"Foo"},)"
       R"({"dirs":[],"games":["Named"],"key":"the-slug","location":"missing","mixed":false,)"
       R"("sizeBytes":null,"title":"Named"}])"},
      {"missing sorts before sd but after internal",
       {wine("A", "/run/media/sd/Games/A/a.exe", "/p/a"), wine("A2", "/srv/A2/a.exe", "/p/a"),
        wine("B", "/games/B/b.exe", "/p/b"), wine("B2", "/srv/B2/b.exe", "/p/b")},
       R"([{"dirs":["/run/media/sd/Games/A","/srv/A2"],"games":["A","A2"],"key":"a",)"
       R"("location":"missing","mixed":false,"sizeBytes":null,"title":"a"},)"
       R"({"dirs":["/games/B","/srv/B2"],"games":["B","B2"],"key":"b","location":"internal",)"
       R"("mixed":false,"sizeBytes":null,"title":"b"}])"},
      {"same name twice: one entry, title from the prefix of the first game",
       {wine("Same", "/games/S1/s.exe", "/pfx/first-prefix"),
        wine("Same", "/games/S2/s.exe", "/pfx/first-prefix")},
       R"([{"dirs":["/games/S1","/games/S2"],"games":["Same"],"key":"first-prefix",)"
       R"("location":"internal","mixed":false,"sizeBytes":null,"title":"first-prefix"}])"},
      {"directory column when the exe gives no folder",
       {LutrisGame{.slug = "d", .name = "Dir", .runner = "WINE", .directory = "/aux/Dir"}},
       R"([{"dirs":["/aux/Dir"],"games":["Dir"],"key":"d","location":"aux","mixed":false,)"
       R"("sizeBytes":null,"title":"Dir"}])"},
      {"only wine runners, case-insensitively",
       {LutrisGame{.slug = "s", .name = "Steam game", .runner = "steam"},
        LutrisGame{.slug = "g", .name = "GE", .runner = "wine-ge"},
        LutrisGame{.slug = "n", .name = "None"}},
       "[]"},
      {"titles sort case-insensitively, equal ones keep key order",
       {wine("Beta", std::nullopt, "/p/1"), wine("alpha", std::nullopt, "/p/2"),
        wine("ALPHA", std::nullopt, "/p/0")},
       R"([{"dirs":[],"games":["ALPHA"],"key":"0","location":"missing","mixed":false,)"
       R"("sizeBytes":null,"title":"ALPHA"},)"
       R"({"dirs":[],"games":["alpha"],"key":"2","location":"missing","mixed":false,)"
       R"("sizeBytes":null,"title":"alpha"},)"
       R"({"dirs":[],"games":["Beta"],"key":"1","location":"missing","mixed":false,)"
       R"("sizeBytes":null,"title":"Beta"}])"},
  };
  for (const auto& [what, games, expected] : cases) {
    // Names the case in any failure raised inside this iteration.
    SCOPED_TRACE(what);
    testing::expect_elements(groups_json(build_game_groups(games, kRoots)),
                             core::Json::parse(expected), "key");
  }
}

}  // namespace
}  // namespace tarnwick::lutris
