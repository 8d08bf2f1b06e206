/*
 * Builds a user's config folder in a sandbox holding localconfig.vdf and the cloud storage file,
 * then runs clean_collections_on_disk. It checks the report lines and their order, the stamps
 * written to cloud records, and that each file's failure stays separate.
 */
#include "steam/collections_on_disk.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/json_output.h"
#include "steam/vdf_string_escape.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace tarnwick::steam {
namespace {

using core::Json;

constexpr const char* kCloudFile = "cloudstorage/cloud-storage-namespace-1.json";

std::int64_t seconds_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

class CollectionsOnDisk : public ::testing::Test {
 protected:
  std::string config_dir() const { return (sandbox_.root() / "userdata/42/config").string(); }

  // The collections JSON sits inside a VDF quoted string under WebStorage, so callers pass it
  // already escaped.
  void write_localconfig(const std::string& collections_value) {
    sandbox_.write_file(
        config_dir() + "/localconfig.vdf",
        "\"UserLocalConfigStore\"\n{\n\t\"WebStorage\"\n\t{\n\t\t\"user-collections\"\t\t\"" +
            collections_value + "\"\n\t}\n}\n");
  }

  void write_cloud(const std::string& text) {
    sandbox_.write_file(config_dir() + "/" + kCloudFile, text);
  }

  // A minimal cloud record with timestamp 1 and version "1", so a restamped record is easy to tell
  // apart.
  static std::string record(const std::string& id, const Json& added) {
    return Json::array(
               {"user-collections." + id,
                {{"timestamp", 1}, {"value", Json{{"added", added}}.dump()}, {"version", "1"}}})
        .dump();
  }

  testing::Sandbox sandbox_;
};

TEST_F(CollectionsOnDisk, ReportsLocalconfigThenCloudChanges) {
  // Json orders object keys, so the dump stores a, b, c. a matches through the string "5" and b
  // through the integer 5, while c holds only 6 and gets no line.
  write_localconfig(escape_vdf_string(Json{
      {"b", {{"added", {5, 99}}}},
      {"a", {{"added", {"5"}}}},
      {"c", {{"added", {6}}}}}.dump()));
  write_cloud("[" + record("z", {5}) + "," + record("y", {6}) + "," + record("x", {5}) + "]");
  // This reading and the one after the run bracket the stamp, since the exact time cannot be fixed
  // here.
  const std::int64_t before = seconds_now();

  EXPECT_EQ(clean_collections_on_disk(config_dir(), 5u),
            (std::vector<std::string>{"localconfig collection a", "localconfig collection b",
                                      "cloud collection user-collections.z",
                                      "cloud collection user-collections.x"}));

  const Json cloud = Json::parse(testing::read_file(config_dir() + "/" + kCloudFile));
  const std::int64_t stamp = cloud[0][1]["timestamp"].get<std::int64_t>();
  EXPECT_GE(stamp, before);
  EXPECT_LE(stamp, seconds_now());
  EXPECT_EQ(cloud[0][1]["version"], std::to_string(stamp));
  // Records z and x changed in the same run and must share one stamp.
  EXPECT_EQ(cloud[2][1]["timestamp"], stamp) << "one time for every record of the run";
  EXPECT_EQ(cloud[1][1]["timestamp"], 1) << "an unchanged record keeps its time";
}

TEST_F(CollectionsOnDisk, EachFileReportsItsOwnFailure) {
  // The localconfig failure line carries a "user-collections JSON parse:" prefix, while the cloud
  // line carries the parser message alone.
  write_localconfig(R"({\"a\": )");
  write_cloud("[" + record("z", {5}) + ",");
  const auto lines = clean_collections_on_disk(config_dir(), 5u);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(
      lines[0].starts_with("localconfig collection cleanup failed: user-collections JSON "
                           "parse: parse error at line 1, column "))
      << lines[0];
  EXPECT_TRUE(lines[1].starts_with("cloud collection cleanup failed: parse error at line 1, "))
      << lines[1];

  // A failing first file does not keep the second one from being cleaned.
  write_cloud("[" + record("z", {5}) + "]");
  EXPECT_EQ(clean_collections_on_disk(config_dir(), 5u).back(),
            "cloud collection user-collections.z");
}

TEST_F(CollectionsOnDisk, WithoutAnAppIdNothingIsRead) {
  write_localconfig(R"({\"a\": )");
  // Both files are broken, so any read would produce failure lines; an empty result shows that
  // neither was read.
  write_cloud("broken");
  EXPECT_TRUE(clean_collections_on_disk(config_dir(), std::nullopt).empty());
}

TEST_F(CollectionsOnDisk, MissingFilesGiveNoLines) {
  // Neither file exists in the sandbox, and missing files give no lines at all, not failure lines.
  EXPECT_TRUE(clean_collections_on_disk(config_dir(), 5u).empty());
}

}  // namespace
}  // namespace tarnwick::steam
