#include "migration/rsync_progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnwick::migration {
namespace {

TEST(RsyncPercent, ReadsTheLeftmostPercentageOfAStatusLine) {
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases = {
      {"    104,857,600  45%  100.00MB/s    0:00:01 (xfr#3, ir-chk=1002/1020)", 45},
      {"  2,147,483,648 100%  150.00MB/s    0:00:13 (xfr#12, to-chk=0/12)", 100},
      {"  0%  and 50% later", 0},
      {"sending incremental file list", std::nullopt},
      {"", std::nullopt},
      {"%", std::nullopt},
      // Digits of another script match \d but are no number.
      {"  \u0664\u0665% Spiel.dat", std::nullopt},
      {"  99999999999999999999999% ", std::nullopt},
      // A file name in another encoding: the line is passed over, not misread.
      {"  \xff\xfe 50%", std::nullopt},
  };
  for (const auto& [line, percent] : cases) EXPECT_EQ(rsync_percent(line), percent) << line;
}

}  // namespace
}  // namespace tarnwick::migration
