#include "core/record_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/paths.h"
#include "support/temp_dir.h"

namespace tarnwick::core {
namespace {

struct NamingCase {
  std::vector<std::string> present;
  std::string next;
};

class NextRecordName : public ::testing::TestWithParam<NamingCase> {};

TEST_P(NextRecordName, NeverReusesOrWrapsANameInUse) {
  testing::TempFolder dir("records-");
  for (const std::string& name : GetParam().present) std::ofstream(dir.path() / name) << "{}";
  EXPECT_EQ(next_record_path(dir.path().string()), join_path(dir.path().string(), GetParam().next));
}

INSTANTIATE_TEST_SUITE_P(
    Records, NextRecordName,
    ::testing::Values(
        NamingCase{{}, "1.json"}, NamingCase{{"3.json", "10.json.rejected"}, "11.json"},
        NamingCase{{"notes.txt", ".json"}, "1.json"},
        // A name too long for any number is no number this folder hands out.
        NamingCase{{"99999999999999999999.json.rejected", "1.json"}, "2.json"},
        NamingCase{{"18446744073709551614.json"}, "18446744073709551615.json"},
        // The highest number is taken: the lowest free one follows, never 0 again and again.
        NamingCase{{"18446744073709551615.json", "1.json", "2.json.rejected", "4.json"},
                   "3.json"}));

}  // namespace
}  // namespace tarnwick::core
