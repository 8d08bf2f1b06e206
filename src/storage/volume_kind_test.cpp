/*
 * Runs every sample kind through the same checks. The text is kept as given, and the network and
 * hang answers follow the lower-cased text. The mount-path answer is required to match the hang
 * answer in every case.
 */
#include "storage/volume_kind.h"

#include <gtest/gtest.h>

namespace tarnwick::storage {
namespace {

struct KindCase {
  std::optional<std::string> text;
  bool network;
  bool may_hang;
};

class VolumeKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(VolumeKindTest, AnswersAsItsTextSaysWhateverTheLetterCase) {
  const VolumeKind kind(GetParam().text);
  EXPECT_EQ(kind.text(), GetParam().text);
  EXPECT_EQ(kind.is_network(), GetParam().network);
  EXPECT_EQ(kind.may_hang(), GetParam().may_hang);
  EXPECT_EQ(kind.is_mounted_by_mount_path(), GetParam().may_hang);
}

// "local " with a trailing space and a missing kind both fall outside local, so they may hang
// without being network kinds.
INSTANTIATE_TEST_SUITE_P(
    Kinds, VolumeKindTest,
    ::testing::Values(KindCase{"local", false, false}, KindCase{"Local", false, false},
                      KindCase{"NFS", true, true}, KindCase{"nas", true, true},
                      KindCase{"smb", true, true}, KindCase{"cifs", true, true},
                      KindCase{"sd", false, true}, KindCase{"local ", false, true},
                      KindCase{std::nullopt, false, true}));

}  // namespace
}  // namespace tarnwick::storage
