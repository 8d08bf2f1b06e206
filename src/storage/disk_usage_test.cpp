#include "storage/disk_usage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/child_input.h"
#include "core/decimal.h"
#include "core/process.h"
#include "storage/parallel_folder_sizes.h"
#include "support/sandbox.h"
#include "support/scoped_env.h"

namespace tarnwick::storage {
namespace {

namespace fs = std::filesystem;
using Totals = std::vector<std::optional<std::uint64_t>>;

/// The first field of each output line of a du run started here, as a count.
Totals du_lines(const std::vector<std::string>& argv) {
  auto result = core::run_captured(argv);
  EXPECT_TRUE(result && result->succeeded());
  Totals totals;
  if (!result) return totals;
  std::istringstream lines(result->out);
  for (std::string line; std::getline(lines, line);) {
    totals.push_back(core::parse_unsigned_decimal(line.substr(0, line.find('\t'))));
  }
  return totals;
}

std::vector<std::string> with_folders(std::vector<std::string> argv,
                                      const std::vector<std::string>& folders) {
  argv.insert(argv.end(), folders.begin(), folders.end());
  return argv;
}

/// Game folders in a sandbox whose bin/ is first on PATH, for stand-in du runs.
class DuEachFolderBytesTest : public ::testing::Test {
 protected:
  void SetUp() override { env_.prepend_path(sandbox_.bin_dir()); }

  /// A folder holding one file of `bytes` bytes (none for 0).
  std::string folder(const std::string& name, std::size_t bytes = 0) const {
    const fs::path path = sandbox_.root() / name;
    fs::create_directories(path);
    if (bytes > 0) std::ofstream(path / "data") << std::string(bytes, 'x');
    return path.string();
  }

  /// The outcome of every folder, all handed to one du.
  static Totals measure(const std::vector<std::string>& folders,
                        std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    ParallelFolderSizes sizes(limit);
    for (const std::string& folder : folders) sizes.add(0, folder, 0);
    sizes.close_input();
    Totals totals;
    for (std::size_t index = 0; index < folders.size(); ++index) {
      totals.push_back(sizes.outcome(0, index));
    }
    return totals;
  }

  /// What a separate `du -sb` of each folder says.
  static Totals separately(const std::vector<std::string>& folders) {
    Totals totals;
    for (const std::string& path : folders) totals.push_back(du_lines({"du", "-sb", path}).at(0));
    return totals;
  }

  testing::Sandbox sandbox_;
  testing::ScopedEnv env_;
};

TEST_F(DuEachFolderBytesTest, HardLinksInsideAndAcrossFolders) {
  constexpr std::uint64_t kLinked = 10000;
  const std::string inside = folder("inside", kLinked);  // its file, and a second link to it
  fs::create_hard_link(inside + "/data", inside + "/data-again");
  const std::string across = folder("across", 300);  // its own file and a link to inside's
  fs::create_hard_link(inside + "/data", across + "/shared");
  const std::string plain = folder("plain", 500);
  const std::vector<std::string> folders{inside, across, plain};
  const Totals alone = separately(folders);

  // One du run without --count-links counts the shared file for the first folder only...
  const Totals one_run = du_lines(with_folders({"du", "-sb"}, folders));
  EXPECT_EQ(one_run, (Totals{alone[0], *alone[1] - kLinked, alone[2]}));
  // ...and with it, every folder alike, the file linked twice inside one folder twice.
  const Totals counting_links = du_lines(with_folders({"du", "-sbl"}, folders));
  EXPECT_EQ(counting_links, (Totals{*alone[0] + kLinked, alone[1], alone[2]}));

  // Counting links, a folder's size does not depend on the folders measured with it.
  EXPECT_EQ(measure(folders), counting_links);
  EXPECT_EQ(measure({plain, across, inside}),
            (Totals{counting_links[2], counting_links[1], counting_links[0]}));
  EXPECT_EQ(measure({across}), Totals{alone[1]});
}

TEST_F(DuEachFolderBytesTest, MissingFolderFailsAlone) {
  const std::vector<std::string> folders{folder("first", 100), folder("gone"), folder("last", 300)};
  fs::remove(folders[1]);
  const Totals alone = separately({folders[0], folders[2]});
  EXPECT_EQ(measure(folders), (Totals{alone[0], std::nullopt, alone[1]}));
}

struct OutputCase {
  std::string name;
  std::string du_body;  ///< bash, with the three folders as "$1" to "$3"
  Totals totals;
};

class DuOutputTest : public DuEachFolderBytesTest,
                     public ::testing::WithParamInterface<OutputCase> {};

TEST_P(DuOutputTest, EachFolderGetsWhatDuSaidOfIt) {
  sandbox_.stand_in_script("du", std::string(testing::kDuFoldersFromInput) + GetParam().du_body);
  EXPECT_EQ(measure({"/g/A", "/g/B", "/g/C"}, std::chrono::seconds(2)), GetParam().totals);
  const std::vector<testing::Argv> calls{{"--null", "--count-links", "-sb", "--files0-from=-"}};
  EXPECT_EQ(sandbox_.calls("du"), calls);
}

constexpr std::nullopt_t kFailed = std::nullopt;

INSTANTIATE_TEST_SUITE_P(
    DiskUsage, DuOutputTest,
    ::testing::Values(
        OutputCase{"AllReported", R"(for f; do printf '%s\t%s\0' 7 "$f"; done)", {7, 7, 7}},
        OutputCase{"MessageWhileWalkingOne",
                   R"(printf '1\t%s\0' "$1"; echo "du: cannot read directory '$2/x'" >&2
                      printf '2\t%s\0' "$2"; printf '3\t%s\0' "$3"; exit 1)",
                   {1, kFailed, 3}},
        OutputCase{"UnreachableFolder",
                   R"(printf '1\t%s\0' "$1"; echo "du: cannot access '$2'" >&2
                      printf '3\t%s\0' "$3"; exit 1)",
                   {1, kFailed, 3}},
        OutputCase{"UnreachableFolderThenAMessageForTheNext",
                   R"(echo "du: cannot access '$1'" >&2; echo "du: cannot read '$2/x'" >&2
                      printf '2\t%s\0' "$2"; printf '3\t%s\0' "$3"; exit 1)",
                   {kFailed, kFailed, 3}},
        OutputCase{"NoCount",
                   R"(printf 'abc\t%s\0' "$1"; printf '+2\t%s\0' "$2"; printf '3\xff\t%s\0' "$3")",
                   {kFailed, 2, kFailed}},
        OutputCase{"LastRecordWithoutItsNul",
                   R"(printf '1\t%s\0' "$1"; printf '2\t%s\0' "$2"; printf '3\t%s' "$3")",
                   {1, 2, 3}},
        OutputCase{"EndsHalfway", R"(printf '1\t%s\0' "$1"; exit 1)", {1, kFailed, kFailed}},
        OutputCase{
            "KilledHalfway", R"(printf '1\t%s\0' "$1"; kill -KILL $$)", {1, kFailed, kFailed}},
        OutputCase{"FallsSilentPastTheLimit",
                   R"(printf '1\t%s\0' "$1"; exec sleep 60)",
                   {1, kFailed, kFailed}},
        OutputCase{"TotalOfAnotherFolder",
                   R"(printf '1\t/elsewhere\0'; printf '2\t%s\0' "$2"; printf '3\t%s\0' "$3")",
                   {kFailed, kFailed, kFailed}},
        OutputCase{"NothingAtAll", "exit 0", {kFailed, kFailed, kFailed}}),
    [](const auto& param_info) { return param_info.param.name; });

TEST_F(DuEachFolderBytesTest, DuThatCannotStartFailsEveryFolder) {
  env_.set("PATH", sandbox_.bin_dir().string());
  EXPECT_EQ(measure({"/g/A", "/g/B"}), (Totals{kFailed, kFailed}));
}

TEST_F(DuEachFolderBytesTest, StoppingEndsTheChildAtOnce) {
  sandbox_.stand_in_script(
      "du", std::string(testing::kDuFoldersFromInput) + R"(printf '1\t%s\0' "$1"; exec sleep 60)");
  const std::vector<std::string> folders{"/g/A", "/g/B"};
  core::UniqueFd child_end;
  auto input = core::ChildInput::open(child_end);
  ASSERT_TRUE(input) << input.error();
  for (const std::string& folder : folders) input->write(folder + '\0');
  core::finish_inputs({&*input}, [](std::size_t) { return false; });

  const auto started = std::chrono::steady_clock::now();
  std::size_t reported = 0;
  du_streamed_folder_bytes(
      std::move(child_end),
      [&](std::size_t index) { return index < folders.size() ? &folders[index] : nullptr; },
      std::chrono::seconds(60),
      [&](std::size_t, std::optional<std::uint64_t>) {
        ++reported;
        return false;
      });
  EXPECT_EQ(reported, 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

// More names than the channel to du holds at once: they wait on our side, not in a blocked
// write, and all reach the one child.
TEST_F(DuEachFolderBytesTest, MoreNamesThanTheChannelHoldsAllReachOneChild) {
  sandbox_.stand_in_script("du", "exec /usr/bin/du \"$@\"\n");
  std::vector<std::string> folders;
  for (std::size_t index = 0; index < 2600; ++index) {
    std::string name = std::to_string(index);
    folders.push_back(folder(name + std::string(200 - name.size(), '-'), index + 1));
  }
  const Totals one_run = du_lines(with_folders({"/usr/bin/du", "-sb"}, folders));
  ASSERT_EQ(one_run.size(), folders.size());
  EXPECT_EQ(measure(folders), one_run);
  EXPECT_EQ(sandbox_.calls("du").size(), 1u);
}

// A child that ends, or hangs (a dead share), without taking the names waiting for it: each
// folder fails, and the names never left to send hold nothing up past the child's limit.
TEST_F(DuEachFolderBytesTest, AChildThatTakesNoNamesFailsThemAllWithoutStallingUs) {
  std::vector<std::string> folders;
  for (std::size_t index = 0; index < 2600; ++index) {
    folders.push_back("/g/" + std::to_string(index) + std::string(200, '-'));
  }
  for (const char* du_body : {"exit 1\n", "exec sleep 60\n"}) {
    sandbox_.stand_in_script("du", du_body);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(measure(folders, std::chrono::seconds(1)), Totals(folders.size(), kFailed))
        << du_body;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << du_body;
  }
}

}  // namespace
}  // namespace tarnwick::storage
