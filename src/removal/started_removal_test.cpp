#include "removal/started_removal.h"

#include <gtest/gtest.h>

namespace tarnwick::removal {
namespace {

RemovalCandidate foo(std::int64_t id, const std::string& configpath) {
  return {.id = id, .slug = "foo", .name = "Foo", .configpath = configpath, .runner = "wine"};
}

// A game removed, installed again under the same slug and removed again can leave two records
// of the slug: the one of the game Lutris lists now is the one this removal finishes.
TEST(StartedRemovalOf, PicksTheRecordOfTheListedGameElseTheFirst) {
  const std::vector<StartedRemoval> records = {{.game = foo(1, "foo-1"), .record = "1.json"},
                                               {.game = foo(3, "foo-2"), .record = "2.json"}};
  struct Case {
    std::string name;
    std::vector<RemovalCandidate> inventory;
    std::optional<std::string> chosen;
  };
  const Case cases[] = {
      {"the listed game's own", {foo(3, "foo-2")}, "2.json"},
      {"rows gone: the first", {}, "1.json"},
      {"a listed game of another runner does not count",
       {{.id = 3, .slug = "foo", .runner = "linux"}},
       "1.json"},
      {"the listed game left none", {foo(4, "foo-3")}, std::nullopt},
  };
  for (const auto& [name, inventory, chosen] : cases) {
    SCOPED_TRACE(name);
    auto started = started_removal_of("foo", inventory, records);
    EXPECT_EQ(started ? std::optional(started->record) : std::nullopt, chosen);
  }
}

}  // namespace
}  // namespace tarnwick::removal
