/*
 * Runs remove_from_cloud_collections on a sandboxed cloud storage file and checks the returned
 * keys, the rewritten bytes, and that files with nothing to change stay untouched. record() and
 * collection() build entries shaped like Steam's, with the collection stored as JSON text in
 * "value". The fixture points every run at the same path with a fixed app id and time.
 */
#include "steam/cloud_collections.h"

#include <gtest/gtest.h>

#include "core/json_output.h"
#include "support/file_size_limit.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace tarnwick::steam {
namespace {

using core::Json;
using testing::read_file;

// 12345 lets its plus-2^32 form, 4294979641, appear among the entries below.
constexpr std::uint32_t kAppId = 12345;
// A fixed time, so the expected timestamp and version can be written out exactly.
constexpr std::int64_t kNow = 1765000000;

/// One record as Steam keeps it; `collection` goes into "value" as JSON text.
Json record(const std::string& id, const Json& collection, bool deleted = false) {
  Json fields = {{"key", "user-collections." + id},      {"timestamp", 1700000000},
                 {"value", collection.dump()},           {"version", "1700000000"},
                 {"conflictResolutionMethod", "custom"}, {"strMethodId", "union-collections"}};
  if (deleted) fields["is_deleted"] = true;
  return Json::array({"user-collections." + id, fields});
}

Json collection(const std::string& id, const Json& added) {
  return {{"id", id}, {"name", "Name of " + id}, {"added", added}, {"removed", Json::array()}};
}

class CloudCollections : public ::testing::Test {
 protected:
  std::string path() const {
    return (sandbox_.root() / "config/cloudstorage/cloud-storage-namespace-1.json").string();
  }

  void write(const std::string& text) { sandbox_.write_file(path(), text); }

  core::Result<std::vector<std::string>> run() {
    return remove_from_cloud_collections(path(), kAppId, kNow);
  }

  testing::Sandbox sandbox_;
};

TEST_F(CloudCollections, EditsLiveCollectionRecordsAndNothingElse) {
  // Matching records are mixed with near misses: a wrong key prefix, a key without the dot, a
  // deleted record, a value that will not parse, a record without the id, an "added" that is a
  // string, a one-item element and a bare string.
  const Json records = Json::array({
      record("uc-z", collection("uc-z", {1, 12345, "+12345"})),
      Json::array({"showcases.1", {{"value", collection("s", {12345}).dump()}}}),
      Json::array({"user-collectionsX", {{"value", collection("x", {12345}).dump()}}}),
      record("uc-gone", collection("uc-gone", {12345}), /*deleted=*/true),
      record("uc-a", collection("uc-a", {4294979641, 12345.0, " 12345"})),
      record("uc-broken", collection("uc-broken", {12345})),
      record("uc-none", collection("uc-none", {1, 2})),
      record("uc-odd", {{"added", "12345"}}),
      Json::array({"user-collections.short"}),
      "user-collections.text",
  });
  Json stored = records;
  // Index 5 is uc-broken; its value is replaced after building so that it no longer parses, and
  // that record must come out unchanged.
  stored[5][1]["value"] = "{\"added\": [12345], broken";
  write(stored.dump());

  const auto changed = run();
  ASSERT_TRUE(changed.has_value()) << changed.error();
  // Keys come back in file order, uc-z before uc-a, not sorted.
  EXPECT_EQ(*changed, (std::vector<std::string>{"user-collections.uc-z", "user-collections.uc-a"}));

  Json expected = stored;
  // uc-z loses 12345 and "+12345". uc-a loses 4294979641 but keeps the float 12345.0 and the
  // padded string.
  for (auto [index, added] : {std::pair<int, Json>{0, Json::array({1})},
                              std::pair<int, Json>{4, Json::array({12345.0, " 12345"})}}) {
    Json& fields = expected[index][1];
    Json value = Json::parse(fields["value"].get<std::string>());
    value["added"] = added;
    fields["value"] = value.dump();
    fields["timestamp"] = kNow;
    fields["version"] = std::to_string(kNow);
  }
  // Compact with sorted keys, so every byte outside the two edited records stays as it was.
  EXPECT_EQ(read_file(path()), expected.dump());
}

TEST_F(CloudCollections, NothingToDoLeavesTheFileUnwritten) {
  // Three texts with nothing to change: a non-matching "12345.0" next to a deleted record, a
  // top-level object, and an empty array.
  const std::vector<std::string> texts = {
      Json::array({record("uc-1", collection("uc-1", {1, "12345.0"})),
                   record("uc-2", collection("uc-2", {12345}), /*deleted=*/true)})
          .dump(),
      R"({"user-collections.uc-1": {"added": [12345]}})",
      "[]",
  };
  for (const std::string& text : texts) {
    write(text);
    // The snapshot taken before the run must equal the one taken after, so no change to the file
    // shows.
    const testing::FileSnapshot before = testing::snapshot_file(path());
    const auto changed = run();
    ASSERT_TRUE(changed.has_value()) << changed.error();
    EXPECT_TRUE(changed->empty()) << text;
    EXPECT_EQ(testing::snapshot_file(path()), before) << text;
  }
}

TEST_F(CloudCollections, MissingFileIsSkipped) {
  const auto changed = run();
  ASSERT_TRUE(changed.has_value());
  EXPECT_TRUE(changed->empty());
}

TEST_F(CloudCollections, FailuresGiveTheirReason) {
  // Truncated JSON fails with the parser's position message, which is checked only by its prefix.
  write("[[\"user-collections.uc-1\", {]");
  const auto broken = run();
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().message().starts_with("parse error at line 1, column "))
      << broken.error();

  // An invalid UTF-8 byte inside a string makes the whole run fail instead of being skipped.
  write("[\"\xC0\"]");
  const auto not_utf8 = run();
  ASSERT_FALSE(not_utf8.has_value());
  EXPECT_EQ(not_utf8.error().message(), "stream did not contain valid UTF-8");
}

TEST_F(CloudCollections, FailedWriteLeavesTheOldFileWhole) {
  const std::string text = Json::array({record("uc-1", collection("uc-1", {12345, 7}))}).dump();
  write(text);
  core::Result<std::vector<std::string>> result;
  {
    // A size limit of half the text makes the rewrite fail; the limit is lifted when the block
    // ends, before the file is read back.
    testing::FileSizeLimit limit(text.size() / 2);
    result = run();
  }
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "File too large");
  // After the failed write the file still holds its old text in full.
  EXPECT_EQ(read_file(path()), text);
}

}  // namespace
}  // namespace tarnwick::steam
