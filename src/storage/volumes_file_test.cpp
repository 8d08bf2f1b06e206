/*
 * Checks how raw volume JSON becomes entries and how volumes.json is written and read back. The
 * normalize_volume cases cover dropped entries, trimming, aliases and the enabled default. The
 * file cases run save_volumes and load_volumes in a fresh temporary config folder, checking the
 * exact pretty text and that a refused save leaves the previous file byte for byte. They also
 * check that an unreadable old file is kept as volumes.json.broken, and the messages for folder
 * and write failures.
 */
#include "storage/volumes_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/file_io.h"
#include "support/json_fields.h"
#include "support/temp_dir.h"

namespace tarnwick::storage {
namespace {

TEST(NormalizeVolumeTest, EntriesWithoutIdOrRootAreDropped) {
  // Each lacks a usable id or root: the id is missing, blank or not a string, the root is missing
  // or blank under both names, or the element is not an object.
  const char* dropped[] = {
      R"({"rootPath": "/g"})",
      R"({"id": "  ", "rootPath": "/g"})",
      R"({"id": "a"})",
      R"({"id": "a", "rootPath": " ", "root": ""})",
      R"({"id": 5, "rootPath": "/g"})",
      R"("a string")",
      R"([1])",
  };
  for (const char* raw : dropped) EXPECT_FALSE(normalize_volume(Json::parse(raw))) << raw;
}

TEST(NormalizeVolumeTest, TrimsAliasesAndDefaults) {
  // "enabled": 0 is not a boolean and so leaves the default true; the blank label falls back to
  // the id, the empty fstype becomes null, kind keeps its case and "extra" is dropped.
  auto entry = normalize_volume(Json::parse(R"({
      "id": " sd ", "label": "  ", "kind": " NFS ", "root": " /mnt/sd/games ",
      "mount": "/mnt/sd/", "enabled": 0, "fstype": "", "source": " //nas/share ", "extra": 1})"));
  ASSERT_TRUE(entry);
  testing::expect_fields(
      to_json(*entry),
      Json::parse(R"({"enabled":true,"fstype":null,"id":"sd","kind":"NFS","label":"sd",)"
                  R"("mountPath":"/mnt/sd/","rootPath":"/mnt/sd/games","source":"//nas/share"})"),
      "entry");
}

TEST(NormalizeVolumeTest, PrimaryKeysWinOverAliasesAndOnlyFalseDisables) {
  auto entry = normalize_volume(Json::parse(R"({
      "id": "a", "rootPath": "/primary", "root": "/alias", "mountPath": " ", "mount": "/m",
      "enabled": false})"));
  ASSERT_TRUE(entry);
  EXPECT_EQ(entry->root_path, "/primary");
  EXPECT_EQ(entry->mount_path, "/m");  // a blank primary falls through to the alias
  EXPECT_FALSE(entry->enabled);
  // Only a JSON false disables: the string "false" is not a boolean, so the entry stays enabled.
  EXPECT_TRUE(
      normalize_volume(Json::parse(R"({"id":"a","root":"/r","enabled":"false"})"))->enabled);
}

class VolumesFileTest : public ::testing::Test {
 protected:
  // Two folder levels that do not exist yet, so the first save must create them.
  std::string config_dir() const { return (dir_.path() / "config/tarnwick-helper").string(); }
  std::string file() const { return volumes_file_path(config_dir()); }

  testing::TempFolder dir_{"volumes-file-test-"};
};

TEST_F(VolumesFileTest, SaveWritesSortedPrettyFileAndLoadReadsItBack) {
  // The middle element has neither id nor root and is dropped without failing the save.
  auto saved = save_volumes(config_dir(), Json::parse(R"([
      {"id": "int", "rootPath": "/games"}, {"nonsense": true},
      {"id": "sd", "root": "/mnt/sd/games", "mount": "/mnt/sd", "kind": "sd"}])"));
  ASSERT_TRUE(saved) << saved.error();
  ASSERT_EQ(saved->entries.size(), 2u);
  EXPECT_EQ(saved->broken_copy, std::nullopt);

  auto text = core::read_text_limited(file(), core::kFileReadLimit);
  ASSERT_TRUE(text);
  // Members come out in sorted key order with two-space indents, null for each absent optional,
  // the label copied from the id, and a final newline.
  EXPECT_EQ(*text, R"({
  "volumes": [
    {
      "enabled": true,
      "fstype": null,
      "id": "int",
      "kind": null,
      "label": "int",
      "mountPath": null,
      "rootPath": "/games",
      "source": null
    },
    {
      "enabled": true,
      "fstype": null,
      "id": "sd",
      "kind": "sd",
      "label": "sd",
      "mountPath": "/mnt/sd",
      "rootPath": "/mnt/sd/games",
      "source": null
    }
  ]
}
)");
  auto loaded = load_volumes(config_dir());
  ASSERT_EQ(loaded.size(), 2u);
  // Compared through to_json, so every member must survive the round trip.
  EXPECT_EQ(to_json(loaded[1]), to_json(saved->entries[1]));
}

TEST_F(VolumesFileTest, SaveWithNothingUsableLeavesTheFileAlone) {
  ASSERT_TRUE(save_volumes(config_dir(), Json::parse(R"([{"id":"a","root":"/a"}])")));
  auto before = core::read_text_limited(file(), core::kFileReadLimit);

  // Neither element normalizes, so the refusal comes before anything is written.
  auto saved = save_volumes(config_dir(), Json::parse(R"([{"id":"  "}, 3])"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "at least one volume is required");
  EXPECT_EQ(core::read_text_limited(file(), core::kFileReadLimit), before);
}

TEST_F(VolumesFileTest, SaveRefusesWhatCouldNotBeUsedOrReadBack) {
  ASSERT_TRUE(save_volumes(config_dir(), Json::parse(R"([{"id":"a","root":"/a"}])")));
  const auto before = core::read_text_limited(file(), core::kFileReadLimit);
  struct Case {
    Json entries;
    std::string error;
  };
  // NUL checks run over the raw elements, counted from 1, before the duplicate check; " dup "
  // trims to "dup" and collides. The label alone fills kFileReadLimit, so the text exceeds it by
  // the 208 bytes of the rest of the document.
  const Case cases[] = {
      {Json::array({{{"id", "a"}, {"root", std::string("/tmp/x\0y", 8)}}}),
       "\"root\" of volume entry 1 holds a NUL character"},
      {Json::array({{{"id", "a"}, {"root", "/a"}},
                    {{"id", "b"}, {"root", "/b"}, {"mountPath", std::string("/m\0", 3)}}}),
       "\"mountPath\" of volume entry 2 holds a NUL character"},
      {Json::array({{{"id", "dup"}, {"root", "/a"}}, {{"id", " dup "}, {"root", "/b"}}}),
       "duplicate volume id 'dup'"},
      {Json::array(
           {{{"id", "big"}, {"root", "/a"}, {"label", std::string(core::kFileReadLimit, 'x')}}}),
       "volumes.json would be 67109072 bytes, more than the 67108864 bytes it can be read back "
       "with"},
  };
  for (const auto& [entries, error] : cases) {
    auto saved = save_volumes(config_dir(), entries);
    ASSERT_FALSE(saved) << error;
    EXPECT_EQ(saved.error().message(), error);
    // Every refusal comes before the folder or file is touched, so the file keeps the text of the
    // first save.
    EXPECT_EQ(core::read_text_limited(file(), core::kFileReadLimit), before) << error;
  }
}

TEST_F(VolumesFileTest, SaveKeepsAnUnreadableFileBeside) {
  std::filesystem::create_directories(config_dir());
  // A truncated document, an invalid byte and a top-level array each fail to read as volumes, so
  // each is moved aside; the rename replaces the copy kept in the previous round.
  for (const char* old : {"{\"volumes\": [{\"id\": \"a\", \"root\": \"/a\"},", "\xFF", "[]"}) {
    std::ofstream(file(), std::ios::trunc) << old;
    auto saved = save_volumes(config_dir(), Json::parse(R"([{"id":"b","root":"/b"}])"));
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->broken_copy, file() + ".broken");
    EXPECT_EQ(core::read_bytes_limited(file() + ".broken", core::kFileReadLimit), old);
    // The new file loads back with its single entry.
    EXPECT_EQ(load_volumes(config_dir()).size(), 1u);
  }
  // A readable file, even one whose entries are all unusable, is simply replaced.
  std::ofstream(file(), std::ios::trunc) << R"({"volumes": [3]})";
  // The earlier copy is removed, so the absence check below shows that nothing was moved this
  // time.
  std::filesystem::remove(file() + ".broken");
  auto saved = save_volumes(config_dir(), Json::parse(R"([{"id":"c","root":"/c"}])"));
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->broken_copy, std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(file() + ".broken"));
}

TEST_F(VolumesFileTest, SaveReportsFolderAndWriteFailures) {
  // A plain file named "config" blocks creating the folder beneath it, and the error names the
  // folder path.
  std::ofstream(dir_.path() / "config") << "a file where a folder should be";
  auto saved = save_volumes(config_dir(), Json::parse(R"([{"id":"a","root":"/a"}])"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(), "mkdir " + config_dir() + ": Not a directory");

  std::filesystem::remove(dir_.path() / "config");
  std::filesystem::create_directories(file());  // volumes.json is a folder: rename fails
  saved = save_volumes(config_dir(), Json::parse(R"([{"id":"a","root":"/a"}])"));
  ASSERT_FALSE(saved);
  // The failure carries the save's prefix naming the config folder, with the system's reason after
  // it.
  EXPECT_TRUE(
      saved.error().message().starts_with("write volumes.json under " + config_dir() + ": "))
      << saved.error();
}

TEST_F(VolumesFileTest, DefectiveFilesReadAsNoVolumes) {
  // Empty text, non-JSON, a top-level array, "volumes" as an object, no "volumes" member, and
  // invalid bytes.
  const char* contents[] = {"",        "not json", "[]", R"({"volumes": {}})", R"({"other": []})",
                            "\xFF\xFE"};
  std::filesystem::create_directories(config_dir());
  EXPECT_TRUE(load_volumes(config_dir()).empty());  // missing file
  for (const char* content : contents) {
    std::ofstream(file(), std::ios::trunc) << content;
    EXPECT_TRUE(load_volumes(config_dir()).empty()) << content;
  }
}

}  // namespace
}  // namespace tarnwick::storage
