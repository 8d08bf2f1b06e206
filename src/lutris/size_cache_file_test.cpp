/*
 * Checks the game-sizes.json format end to end. It covers the exact text cache_file_text writes
 * and how names are escaped, and that the written text parses back. It also covers which extra
 * shapes parse_cache tolerates and which it refuses. It then runs load_cache and save_cache
 * against a sandbox the fixture points the environment at.
 */
#include "lutris/size_cache_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/file_io.h"
#include "support/sandbox.h"
#include "support/scoped_env.h"

namespace tarnwick::lutris {
namespace {

namespace fs = std::filesystem;

// Keys that differ only in case, a non-ASCII key and the largest 64-bit byte count exercise the
// written order and the full number range.
const Cache kSample{
    .entries = {{"/games/B", {.stamp = "1700000000", .bytes = 4096, .measured_at = 1700000100}},
                {"/games/Ä", {.stamp = "?", .bytes = 18446744073709551615u, .measured_at = 0}}},
    .pending = {{"volumes", 3}, {"Volumes", 1}}};

TEST(SizeCacheFileTest, ExactLayout) {
  // std::map orders keys bytewise, so "Volumes" (V is 0x56) precedes "volumes" (v is 0x76), and
  // "/games/B" precedes "/games/Ä", whose first UTF-8 byte is above ASCII.
  EXPECT_EQ(cache_file_text(kSample),
            "{\n"
            "  \"version\": 2,\n"
            "  \"entries\": {\n"
            "    \"/games/B\": {\n"
            "      \"stamp\": \"1700000000\",\n"
            "      \"bytes\": 4096,\n"
            "      \"measured_at\": 1700000100\n"
            "    },\n"
            "    \"/games/Ä\": {\n"
            "      \"stamp\": \"?\",\n"
            "      \"bytes\": 18446744073709551615,\n"
            "      \"measured_at\": 0\n"
            "    }\n"
            "  },\n"
            "  \"pending\": {\n"
            "    \"Volumes\": 1,\n"
            "    \"volumes\": 3\n"
            "  }\n"
            "}");
  // An empty cache still writes both maps, each as {} on one line.
  EXPECT_EQ(cache_file_text(Cache{}),
            "{\n  \"version\": 2,\n  \"entries\": {},\n  \"pending\": {}\n}");
}

TEST(SizeCacheFileTest, NamesAreEscapedAsJson) {
  // The name holds a quote, a backslash, a newline, a control byte and a byte that is not UTF-8.
  // The expected text escapes the first four and replaces the last, so the file stays valid JSON.
  const Cache cache{
      .entries = {{"/g/\"q\"\\\n\x01\xff", {.stamp = "\t", .bytes = 1, .measured_at = 2}}}};
  EXPECT_EQ(cache_file_text(cache),
            "{\n"
            "  \"version\": 2,\n"
            "  \"entries\": {\n"
            "    \"/g/\\\"q\\\"\\\\\\n\\u0001\xEF\xBF\xBD\": {\n"
            "      \"stamp\": \"\\t\",\n"
            "      \"bytes\": 1,\n"
            "      \"measured_at\": 2\n"
            "    }\n"
            "  },\n"
            "  \"pending\": {}\n"
            "}");
}

TEST(SizeCacheFileTest, WrittenTextReadsBack) {
  auto cache = parse_cache(cache_file_text(kSample));
  ASSERT_TRUE(cache);
  EXPECT_EQ(cache->entries, kSample.entries);
  EXPECT_EQ(cache->pending, kSample.pending);
}

TEST(SizeCacheFileTest, AcceptedShapes) {
  // This text has unknown members holding arrays and objects, members in any order, and whitespace
  // before and after the value; pending is absent and reads as empty.
  auto cache = parse_cache(R"( {"note": [1, {"x": 1}], "entries": {"/g": {"extra": null,
      "measured_at": 5, "bytes": 6, "stamp": "7"}}, "version": 2} )"
                           "\n\t");
  ASSERT_TRUE(cache);
  EXPECT_EQ(
      cache->entries,
      (std::map<std::string, CacheEntry>{{"/g", {.stamp = "7", .bytes = 6, .measured_at = 5}}}));
  EXPECT_TRUE(cache->pending.empty());
}

TEST(SizeCacheFileTest, UnreadableShapes) {
  const std::string entry = R"({"stamp": "1", "bytes": 2, "measured_at": 3})";
  // Each text fails for one reason: a wrong type or version (2.0 too), a negative or fractional
  // number, one past 2^64 − 1, a missing member, a repeated name, text after the value, a comment,
  // or a value cut short.
  const std::string unreadable[] = {
      "",
      "[]",
      R"({"version": 1, "entries": {}})",
      R"({"version": 3, "entries": {}})",
      R"({"version": "2", "entries": {}})",
      R"({"version": 2.0, "entries": {}})",
      R"({"entries": {}})",
      R"({"version": 2})",
      R"({"version": 2, "entries": []})",
      R"({"version": 2, "entries": {"/g": {"stamp": "1", "bytes": 2}}})",
      R"({"version": 2, "entries": {"/g": {"stamp": 1, "bytes": 2, "measured_at": 3}}})",
      R"({"version": 2, "entries": {"/g": {"stamp": "1", "bytes": -2, "measured_at": 3}}})",
      R"({"version": 2, "entries": {"/g": {"stamp": "1", "bytes": 2.5, "measured_at": 3}}})",
      R"({"version": 2, "entries": {"/g": {"stamp": "1", "bytes": 18446744073709551616, "measured_at": 3}}})",
      R"({"version": 2, "entries": {"/g": null}})",
      R"({"version": 2, "entries": {}, "pending": null})",
      R"({"version": 2, "entries": {}, "pending": {"volumes": "3"}})",
      R"({"version": 2, "entries": {}, "pending": {"volumes": -3}})",
      // A repeated name would otherwise be read as its last value.
      R"({"version": 1, "version": 2, "entries": {}})",
      R"({"version": 2, "entries": {"/g": {"stamp": "1", "bytes": 2, "bytes": 2, "measured_at": 3}}})",
      R"({"version": 2, "entries": {"/g": )" + entry + R"(, "/g": )" + entry + "}}",
      R"({"version": 2, "entries": {}} {})",
      R"({"version": 2, "entries": {}} x)",
      R"({"version": 2, "entries": {}, /* note */ "pending": {}})",
      R"({"version": 2, "entries": {"/g": )" + entry,
  };
  // Streaming the text into the message names whichever case was accepted.
  for (const std::string& text : unreadable) EXPECT_FALSE(parse_cache(text)) << text;
}

/// size_cache_dir inside a sandbox.
class LoadCacheTest : public ::testing::Test {
 protected:
  // Both variables point into the sandbox, so cache_file_path resolves to its config folder, as
  // ReadsTheFileInTheConfigFolder checks.
  void SetUp() override {
    env_.set("HOME", sandbox_.home().string());
    env_.set("XDG_CONFIG_HOME", sandbox_.config_dir().string());
  }

  testing::Sandbox sandbox_;
  testing::ScopedEnv env_;
};

TEST_F(LoadCacheTest, ReadsTheFileInTheConfigFolder) {
  EXPECT_EQ(cache_file_path(),
            (sandbox_.config_dir() / "tarnwick-helper" / "game-sizes.json").string());
  EXPECT_TRUE(load_cache().entries.empty());
  ASSERT_TRUE(save_cache(kSample));
  EXPECT_EQ(load_cache().entries, kSample.entries);
}

TEST_F(LoadCacheTest, VersionOneReadsAsEmpty) {
  sandbox_.write_file(
      cache_file_path(),
      R"({"version": 1, "entries": {"/g": {"stamp": "1", "bytes": 2, "measured_at": 3}}})");
  Cache cache = load_cache();
  // A foreign version reads as the default cache, so its version is kCacheVersion, not the 1 in
  // the file.
  EXPECT_EQ(cache.version, kCacheVersion);
  EXPECT_TRUE(cache.entries.empty());
}

TEST_F(LoadCacheTest, FifoReadsAsEmptyWithoutBlocking) {
  fs::create_directories(fs::path(cache_file_path()).parent_path());
  // Opening a FIFO for reading blocks until a writer appears, and none ever comes here.
  ASSERT_EQ(::mkfifo(cache_file_path().c_str(), 0600), 0);
  EXPECT_TRUE(load_cache().entries.empty());
}

TEST_F(LoadCacheTest, OversizedFileReadsAsEmpty) {
  // A valid cache padded past the limit: only the limit can make it unreadable.
  std::string text = cache_file_text(kSample);
  // The text grows to exactly kFileReadLimit + 1 bytes.
  text.append(core::kFileReadLimit + 1 - text.size(), ' ');
  sandbox_.write_file(cache_file_path(), text);
  EXPECT_TRUE(load_cache().entries.empty());
}

TEST_F(LoadCacheTest, SaveFailsWhenTheFolderCannotBeMade) {
  // A regular file at the folder's path makes creating the folder fail; the later load shows
  // nothing was written.
  sandbox_.write_file(sandbox_.config_dir() / "tarnwick-helper", "a file where the folder belongs");
  EXPECT_FALSE(save_cache(kSample));
  EXPECT_TRUE(load_cache().entries.empty());
}

}  // namespace
}  // namespace tarnwick::lutris
