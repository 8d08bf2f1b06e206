/*
 * Checks that copy_options builds, for each kind of target, the four options every copy shares
 * followed by the options its traits and copy mode add, compared as one ordered list.
 */
#include "migration/copy_with_progress.h"

#include <gtest/gtest.h>

namespace tarnwick::migration {
namespace {

TEST(CopyOptions, FitTheTarget) {
  using Options = std::vector<std::string>;
  const Options common = {"-a", "--info=progress2", "--no-owner", "--no-group"};
  struct Case {
    const char* target;
    TargetTraits traits;
    Options extra;
    // Defaulted, so only the last two cases change where the copy goes or name a share.
    CopyMode mode = {};
  };
  const Case cases[] = {
      {"ext4", {}, {"--inplace"}},
      {"exFAT",
       {.keeps_permissions = false, .file_mode = 0777, .folder_mode = 0777},
       {"--inplace", "--no-perms", "--chmod=D0777,F0777"}},
      {"FAT through fusefat",
       {.keeps_permissions = false,
        .file_mode = 0700,
        .folder_mode = 0755,
        .two_second_times = true,
        .writes_in_place = false},
       {"--temp-dir=/sd/.tarnwick-storage/partial", "--no-perms", "--chmod=D0755,F0700",
        "--modify-window=1"}},
      {"ext4, onto a copy cut short", {}, {"--inplace", "--delete"}, {.onto = CopyOnto::own_copy}},
      {"a share", {}, {"--inplace", "--timeout=15"}, {.share = "nas"}},
  };
  for (const auto& [target, traits, extra, mode] : cases) {
    // Each case expects the common options first and then its extras in their order, so an option
    // out of place fails as much as a missing one.
    Options expected = common;
    expected.insert(expected.end(), extra.begin(), extra.end());
    // The target's description is streamed into the failure message to tell which case broke.
    EXPECT_EQ(copy_options(traits, "/sd/.tarnwick-storage/partial", mode), expected) << target;
  }
}

}  // namespace
}  // namespace tarnwick::migration
