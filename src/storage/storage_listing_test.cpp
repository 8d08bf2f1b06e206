#include "storage/storage_listing.h"

#include <gtest/gtest.h>

namespace tarnwick::storage {
namespace {

TEST(StorageListingTest, DfFigures) {
  struct Case {
    std::string output;
    std::optional<std::int64_t> total, used, free;
  };
  const Case cases[] = {
      {"Filesystem 1024-blocks Used Available Capacity Mounted on\n"
       "/dev/vda 263174212 180000000 70000000 73% /\n",
       263174212LL * 1024, 180000000LL * 1024, 70000000LL * 1024},
      {"fs 100 abc 50 50% /x", 102400, std::nullopt, 51200},
      {"fs +2 -3 4", 2048, -3072, 4096},
      {"fs 100 50", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
      {"fs 9223372036854775807 1 1", std::nullopt, 1024, 1024},  // overflow after scaling
      {"fs +-1 1 1", std::nullopt, 1024, 1024},
      {"fs 1 1 1\xFF", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& [output, total, used, free] : cases) {
    FilesystemFigures figures = parse_df_figures(output);
    EXPECT_EQ(figures.total_bytes, total) << output;
    EXPECT_EQ(figures.used_bytes, used) << output;
    EXPECT_EQ(figures.free_bytes, free) << output;
  }
}

TEST(StorageListingTest, RootsAndMountPathsSkipEmptyPaths) {
  StorageListing listing;
  auto add = [&](std::string id, std::string root, std::optional<std::string> mount) {
    StorageLocation location;
    location.entry = VolumeEntry{.id = id, .label = id, .root_path = root, .mount_path = mount};
    listing.storages.push_back(location);
  };
  add("a", "/a", std::nullopt);
  add("b", "", "/mnt/b");
  add("c", "/c", "");
  add("b", "/b2", "/mnt/b2");

  auto roots = storage_roots(listing);
  std::vector<std::pair<std::string, std::string>> expected_roots{{"a", "/a"}, {"c", "/c"}, {"b", "/b2"}};
  EXPECT_EQ(roots, expected_roots);
  std::map<std::string, std::string> expected_mounts{{"b", "/mnt/b2"}};
  EXPECT_EQ(storage_mount_paths(listing), expected_mounts);
}

TEST(StorageListingTest, LocationJson) {
  StorageLocation location;
  location.entry = VolumeEntry{.id = "sd", .label = "SD card", .kind = "sd", .root_path = "/mnt/sd/games",
                               .mount_path = "/mnt/sd", .enabled = false};
  location.mounted = true;
  location.figures = {.total_bytes = 2048, .used_bytes = std::nullopt, .free_bytes = 1024};
  EXPECT_EQ(core::to_json_text(to_json(location)),
            R"({"enabled":false,"freeBytes":1024,"gameUsedBytes":null,"key":"sd","kind":"sd",)"
            R"("label":"SD card","mountPath":"/mnt/sd","mounted":true,"path":"/mnt/sd/games",)"
            R"("totalBytes":2048,"usedBytes":null})");
}

}  // namespace
}  // namespace tarnwick::storage
