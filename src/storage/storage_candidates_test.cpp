/*
 * Tests how Steam's library file is read, how path_key makes paths compare, and list_candidates
 * end to end. The list tests point HOME and STEAM_ROOT into a temporary folder and write
 * volumes.json there, so the internal folder, the Steam library file and the configured volumes
 * are all of the test's making. findmnt output is given as JSON text and read with
 * parse_filesystems.
 */
#include "storage/storage_candidates.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "storage/mounted_filesystems.h"
#include "storage/volumes_file.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace tarnwick::storage {
namespace {

namespace fs = std::filesystem;
using core::Json;

// Path values come out in file order, with the doubled backslash of the drive-letter path turned
// into a slash, while other keys such as label and contentid are passed over.
TEST(SteamLibraryPathsTest, QuotedPathValuesWithDoubledBackslashesAsSlashes) {
  const char* vdf = R"("libraryfolders"
{
	"0"
	{
		"path"		"/home/player/.local/share/Steam"
		"label"		""
		"apps" { "228980" "0" }
	}
	"1"
	{
		"path"		"/run/media/player/card"
	}
	"2"
	{
		"path"		"D:\\SteamLibrary"
		"contentid"		"42"
	}
})";
  EXPECT_EQ(steam_library_paths(vdf),
            (std::vector<std::string>{"/home/player/.local/share/Steam", "/run/media/player/card",
                                      "D:/SteamLibrary"}));
  // An empty quoted value yields no path.
  EXPECT_TRUE(steam_library_paths("\"path\" \"\"").empty());
}

TEST(PathKeyTest, TrailingSlashesLinksAndMissingFoldersCompareEqual) {
  const testing::TempFolder temp("path-key-test-");
  const fs::path& dir = temp.path();
  fs::create_directories(dir / "real");
  fs::create_directory_symlink(dir / "real", dir / "link");
  // The link with a trailing slash resolves to the real folder, and a path below it that does not
  // exist keeps its missing tail appended to the resolved part.
  EXPECT_EQ(path_key(core::DeadMounts(), (dir / "link/").string()), (dir / "real").string());
  EXPECT_EQ(path_key(core::DeadMounts(), (dir / "link/_GameData").string()),
            (dir / "real/_GameData").string());
  // Nothing resolves here, so only the trailing slash goes.
  EXPECT_EQ(path_key(core::DeadMounts(), "relative/"), "relative");
}

class ListCandidatesTest : public ::testing::Test {
 protected:
  // HOME/Games exists and the Steam folder is not created, so the expected internal root is
  // ~/Games unless a test builds steamapps/common.
  void SetUp() override {
    env_.set("HOME", (dir_.path() / "home").string());
    env_.set("STEAM_ROOT", (dir_.path() / "steam").string());
    fs::create_directories(dir_.path() / "home/Games");
  }

  void configure(const Json& volumes) { ASSERT_TRUE(save_volumes(config_dir(), volumes)); }
  std::string config_dir() const { return (dir_.path() / "config").string(); }

  // One health per test, shared by every list_candidates call in it.
  VolumeHealth health_;

  /// Each candidate as "id kind rootPath".
  std::vector<std::string> candidates(const std::string& findmnt_json = R"({"filesystems": []})") {
    std::vector<std::string> lines;
    for (const auto& candidate :
         list_candidates(health_, config_dir(), parse_filesystems(findmnt_json))) {
      lines.push_back(candidate.id + " " + candidate.kind + " " + candidate.root_path);
    }
    return lines;
  }

  testing::TempFolder dir_{"candidates-test-"};
  testing::ScopedEnv env_;
};

TEST_F(ListCandidatesTest, MountsGetUniqueIdsAndSystemFoldersAreLeftOut) {
  // The configured id sd is taken, so the card mounted below is expected as sd_2.
  configure(Json::array({{{"id", "sd"}, {"root", "/mnt/sdcard/Games"}}}));
  // Only A, B and the card are expected: B/ repeats B, the /run/user and /var/lib/containers
  // targets are system folders, and neither /data nor the portal mount shows up.
  const std::string mounts = R"({"filesystems": [{"target": "/", "fstype": "ext4", "children": [
      {"target": "/run/media/player/A", "fstype": "exfat", "source": "/dev/sda1"},
      {"target": "/run/media/player/B", "fstype": "ext4", "source": "/dev/sdb1"},
      {"target": "/run/media/player/B/", "fstype": "ext4", "source": "/dev/sdb1"},
      {"target": "/mnt/sd", "fstype": "EXFAT", "source": "/dev/mmcblk0p1"},
      {"target": "/run/user/1000/share", "fstype": "fuse.sshfs", "source": "//host/share"},
      {"target": "/var/lib/containers/storage/overlay", "fstype": "xfs"},
      {"target": "/run/user/1000/doc", "fstype": "fuse.portal"},
      {"target": "/data", "fstype": "ext4"}]}]})";
  // The usb roots are the mount points themselves, while the card's root is its _GameData folder,
  // and the uppercase EXFAT still yields a card.
  EXPECT_EQ(candidates(mounts), (std::vector<std::string>{
                                    "internal internal " + (dir_.path() / "home/Games").string(),
                                    "usb usb /run/media/player/A", "usb_2 usb /run/media/player/B",
                                    "sd_2 sd /mnt/sd/_GameData"}));
  // Listed again with the same health so the JSON of the first and last candidates can be checked.
  auto listed = list_candidates(health_, config_dir(), parse_filesystems(mounts));
  // The internal candidate has no fstype or source member at all.
  EXPECT_EQ(to_json(listed[0]), Json({{"id", "internal"},
                                      {"kind", "internal"},
                                      {"label", "Internal storage"},
                                      {"mountPath", nullptr},
                                      {"rootPath", (dir_.path() / "home/Games").string()},
                                      {"suggested", true}}));
  // The fstype is stored lowercase.
  EXPECT_EQ(to_json(listed[3]), Json({{"fstype", "exfat"},
                                      {"id", "sd_2"},
                                      {"kind", "sd"},
                                      {"label", "SD Card"},
                                      {"mountPath", "/mnt/sd"},
                                      {"rootPath", "/mnt/sd/_GameData"},
                                      {"source", "/dev/mmcblk0p1"},
                                      {"suggested", true}}));
}

TEST_F(ListCandidatesTest, ConfiguredRootThroughALinkOrWithASlashSuppressesItsCandidate) {
  fs::create_directory_symlink(dir_.path() / "home/Games", dir_.path() / "games-link");
  // The configured root is the link plus a slash, and path_key resolves both to home/Games, so the
  // internal candidate goes and, with no mounts, the list is empty.
  configure(Json::array({{{"id", "mine"}, {"root", (dir_.path() / "games-link").string() + "/"}}}));
  EXPECT_TRUE(candidates().empty());
}

TEST_F(ListCandidatesTest, SteamLibrariesBesideTheirCardAndNotTwiceForTheInternalOne) {
  fs::path card = dir_.path() / "media/card";
  // steamapps/common now exists, so it becomes the internal root.
  fs::create_directories(dir_.path() / "steam/steamapps/common");
  fs::create_directories(card / "steamapps/common");
  // Three libraries: the Steam root, whose steamapps/common is already the internal candidate, the
  // card, and a path that does not exist.
  std::ofstream(dir_.path() / "steam/steamapps/libraryfolders.vdf")
      << "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\""
      << (dir_.path() / "steam").string() << "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\""
      << card.string() << "\"\n\t}\n\t\"2\"\n\t{\n\t\t\"path\"\t\t\"/nowhere/library\"\n\t}\n}\n";
  // The card is also an nfs4 mount, giving an nfs candidate at card/_GameData; the Steam library
  // on it has another root, so both are listed.
  const std::string mounts = R"({"filesystems": [{"target": ")" + card.string() +
                             R"(", "fstype": "nfs4", "source": "nas:/card"}]})";
  EXPECT_EQ(candidates(mounts),
            (std::vector<std::string>{
                "internal internal " + (dir_.path() / "steam/steamapps/common").string(),
                "nfs nfs " + (card / "_GameData").string(),
                "steam_card steam_library " + (card / "steamapps/common").string()}));
  auto library = list_candidates(health_, config_dir(), parse_filesystems(mounts)).back();
  EXPECT_EQ(library.label, "Steam: card");
  EXPECT_EQ(library.mount_path, card.string());
  // A Steam library sets no fstype, so the member is present but null.
  EXPECT_EQ(to_json(library)["fstype"], nullptr);
}

}  // namespace
}  // namespace tarnwick::storage
