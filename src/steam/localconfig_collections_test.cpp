/*
 * Tests the removal of an app id from the "added" lists of the JSON kept in localconfig.vdf's
 * user-collections string. Each test writes a sandboxed file built by localconfig_text, which puts
 * the escaped JSON after unusual white space and before an unrelated key. It then checks the
 * collection ids returned and the file's bytes afterwards. Cases cover mixed id forms, editing
 * only the first user-collections string, inputs that change nothing and must leave the file
 * unwritten, and read, parse and write failures.
 */
#include "steam/localconfig_collections.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/json_output.h"
#include "steam/vdf_string_escape.h"
#include "support/file_size_limit.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace tarnwick::steam {
namespace {

using core::Json;
using testing::read_file;

constexpr std::uint32_t kAppId = 3000000000u;  // -1294967296 as a signed 32-bit number

/// localconfig.vdf as Steam writes it, with `collections` escaped into "user-collections".
/// The white space between key and value is unusual on purpose: it must survive.
std::string localconfig_text(const std::string& collections_value) {
  // In the other-key value, the quoted "user-collections" is followed by a backslash rather than a
  // closing quote, so the pattern cannot match there.
  return "\"UserLocalConfigStore\"\n{\n\t\"friends\"\n\t{\n\t\t\"PersonaName\"\t\t\"Zoë\"\n\t}\n"
         "\t\"WebStorage\"\n\t{\n\t\t\"user-collections\" \t\n \"" +
         collections_value + "\"\n\t\t\"other-key\"\t\t\"{\\\"user-collections\\\":1}\"\n\t}\n}\n";
}

// The compact dump, escaped the way the file stores it.
std::string escaped(const Json& collections) { return escape_vdf_string(collections.dump()); }

class LocalconfigCollections : public ::testing::Test {
 protected:
  std::string path() const { return (sandbox_.root() / "config/localconfig.vdf").string(); }

  std::string write(const std::string& text) { return sandbox_.write_file(path(), text).string(); }

  /// Runs the cleanup where it must leave the file as it is, byte for byte and unwritten.
  core::Result<std::vector<std::string>> run_expecting_no_write(const std::string& text) {
    write(text);
    // The snapshot taken before the run must equal the one after, so a rewrite with identical
    // bytes would also fail.
    const testing::FileSnapshot before = testing::snapshot_file(path());
    auto result = remove_from_localconfig_collections(path(), kAppId);
    EXPECT_EQ(testing::snapshot_file(path()), before) << "the file was written";
    return result;
  }

  testing::Sandbox sandbox_;
};

// uc-b loses both the unsigned number and the signed id as a string. uc-a loses the signed integer
// but keeps the float 3000000000.0. The lists under "removed", uc-d's string "added", uc-e with no
// "added" and uc-f, which is not an object, are all skipped. The changed ids come back sorted,
// uc-a before uc-b.
TEST_F(LocalconfigCollections, EditsOnlyTheAddedListsAndOnlyTheStringsBytes) {
  const Json collections = {
      {"uc-b",
       {{"id", "uc-b"},
        {"name", R"(Quote " and C:\Games\)"},
        {"added", {7, 3000000000u, "-1294967296", 8}},
        {"removed", {3000000000u}}}},
      {"uc-a", {{"id", "uc-a"}, {"name", "Lutris"}, {"added", {-1294967296, 3000000000.0}}}},
      {"uc-c", {{"id", "uc-c"}, {"name", "Other"}, {"added", {1, 2}}}},
      {"uc-d", {{"id", "uc-d"}, {"added", "3000000000"}}},
      {"uc-e", {{"id", "uc-e"}, {"removed", {3000000000u}}}},
      {"uc-f", {3000000000u}}};
  write(localconfig_text(escaped(collections)));

  const auto changed = remove_from_localconfig_collections(path(), kAppId);
  ASSERT_TRUE(changed.has_value()) << changed.error();
  EXPECT_EQ(*changed, (std::vector<std::string>{"uc-a", "uc-b"}));

  Json expected = collections;
  expected["uc-b"]["added"] = {7, 8};
  expected["uc-a"]["added"] = {3000000000.0};
  // Compact, keys sorted: the same text the JSON writer gives.
  EXPECT_EQ(read_file(path()), localconfig_text(escaped(expected)));
}

// A later user-collections string that also holds the app keeps its bytes, because only the first
// match is edited.
TEST_F(LocalconfigCollections, OnlyTheFirstUserCollectionsStringIsEdited) {
  const std::string first = escaped({{"uc-1", {{"added", {kAppId}}}}});
  const std::string text = localconfig_text(first) + "\"user-collections\"\t\"" + first + "\"\n";
  write(text);
  ASSERT_EQ(remove_from_localconfig_collections(path(), kAppId),
            (std::vector<std::string>{"uc-1"}));
  const std::string emptied = escaped({{"uc-1", {{"added", Json::array()}}}});
  EXPECT_EQ(read_file(path()),
            localconfig_text(emptied) + "\"user-collections\"\t\"" + first + "\"\n");
}

TEST_F(LocalconfigCollections, NothingToDoLeavesTheFileUnwritten) {
  // The strings "3000000000.0" and " 3000000000" are near misses that must not match. A top-level
  // array and a plain JSON string give nothing to edit. The last two texts have no
  // user-collections value the pattern can find.
  const std::vector<std::string> texts = {
      localconfig_text(escaped({{"uc-1", {{"added", {1, "3000000000.0", " 3000000000"}}}}})),
      localconfig_text(escaped(Json::array({{{"added", {kAppId}}}}))),  // not an object
      localconfig_text(R"(\"just a string\")"),
      "\"UserLocalConfigStore\"\n{\n\t\"WebStorage\"\n\t{\n\t}\n}\n",
      // A backslash before a line break escapes nothing: no quoted value, no match.
      "\"user-collections\"\t\"{\\\n}\"\n",
  };
  for (const std::string& text : texts) {
    const auto result = run_expecting_no_write(text);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_TRUE(result->empty()) << text;
  }
}

TEST_F(LocalconfigCollections, MissingFileIsSkipped) {
  const auto result = remove_from_localconfig_collections(path(), kAppId);
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->empty());
}

TEST_F(LocalconfigCollections, FailuresGiveTheirReasonAndLeaveTheFile) {
  // Truncated JSON fails with the parser's message behind the "user-collections JSON parse: "
  // prefix.
  const auto broken = run_expecting_no_write(localconfig_text(R"({\"uc-1\": {)"));
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(
      broken.error().message().starts_with("user-collections JSON parse: parse error at line 1, "))
      << broken.error();

  // A byte that is not valid UTF-8 fails with the message below, which carries no prefix.
  const auto not_utf8 = run_expecting_no_write(localconfig_text("\xFF"));
  ASSERT_FALSE(not_utf8.has_value());
  EXPECT_EQ(not_utf8.error().message(), "stream did not contain valid UTF-8");

  // A directory at the path counts as a missing file: an empty result, not a failure.
  std::filesystem::remove(path());
  std::filesystem::create_directory(path());
  EXPECT_TRUE(remove_from_localconfig_collections(path(), kAppId)->empty()) << "not a file";
}

TEST_F(LocalconfigCollections, FailedWriteLeavesTheOldFileWhole) {
  const std::string text = localconfig_text(escaped({{"uc-1", {{"added", {kAppId, 1}}}}}));
  write(text);
  core::Result<std::vector<std::string>> result;
  {
    // A size limit of half the text makes writing the new file fail with "File too large". The
    // limit ends with this block, before the file is read back whole.
    testing::FileSizeLimit limit(text.size() / 2);
    result = remove_from_localconfig_collections(path(), kAppId);
  }
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "File too large");
  EXPECT_EQ(read_file(path()), text);
}

}  // namespace
}  // namespace tarnwick::steam
