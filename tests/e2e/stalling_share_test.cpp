// The stalling share the hang tests rely on: it must answer like its folder at first, then
// leave every kind of request waiting, and still be torn down without leaving a mount or a
// daemon behind.

#include "support/stalling_share.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/killed_run.h"
#include "support/temp_dir.h"
#include "support/tool_step.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace tarnwick::testing {
namespace {

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

/// Reaps the child if it ends within `limit`, giving its wait status.
std::optional<int> status_within(pid_t child, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  do {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return status;
    std::this_thread::sleep_for(10ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

/// One system call the program makes on a share, run in a child process so that it may hang.
struct ShareCall {
  const char* name;
  int (*call)(const fs::path& share);
};

const ShareCall kShareCalls[] = {
    {"stat of a file",
     [](const fs::path& share) {
       struct stat status {};
       return ::stat((share / "game.exe").c_str(), &status);
     }},
    {"statvfs of the share",
     [](const fs::path& share) {
       struct statvfs usage {};
       return ::statvfs(share.c_str(), &usage);
     }},
    {"open of a file",
     [](const fs::path& share) { return ::open((share / "game.exe").c_str(), O_RDONLY); }},
    {"readdir of the share",
     [](const fs::path& share) {
       DIR* folder = ::opendir(share.c_str());
       return folder && ::readdir(folder) ? 0 : -1;
     }},
    {"access of the share", [](const fs::path& share) { return ::access(share.c_str(), R_OK); }},
};

pid_t start_call(const ShareCall& call, const fs::path& share) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(call.call(share) == -1 ? 1 : 0);
  return child;
}

class StallingShareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TARNWICK_REQUIRE_FUSE();
    root_ = make_temp_dir("tarnwick-stalling-test-");
    fs::create_directory(backing());
    write_text(backing() / "game.exe", "MZ game");
  }

  void TearDown() override {
    if (root_.empty()) return;
    // Removing the folder would walk into a share left mounted, and wait on it forever.
    if (mount_at(share_point())) {
      ADD_FAILURE() << "still mounted: " << share_point();
      return;
    }
    if (auto removed = remove_tree(root_); !removed) ADD_FAILURE() << removed.error();
  }

  fs::path backing() const { return root_ / "backing"; }
  // With a space, as library folders often have one: mountinfo writes it escaped.
  fs::path share_point() const { return root_ / "Steam Library"; }

  fs::path root_;
};

TEST_F(StallingShareTest, AnswersLikeItsFolderUntilStopped) {
  auto share = StallingShare::mount(backing(), share_point());
  ASSERT_TRUE(share) << share.error();

  EXPECT_EQ(read_file(share_point() / "game.exe"), "MZ game");
  struct statvfs usage {};
  EXPECT_EQ(::statvfs(share_point().c_str(), &usage), 0) << std::strerror(errno);
  EXPECT_GT(usage.f_blocks, 0u);
  EXPECT_EQ(share->file_system_type(), "fuse.stalling_fs");
  ASSERT_TRUE(mount_at(share_point()));
  EXPECT_EQ(mount_at(share_point())->type, "fuse.stalling_fs");
}

TEST_F(StallingShareTest, EverydayToolsWorkOnIt) {
  auto share = StallingShare::mount(backing(), share_point());
  ASSERT_TRUE(share) << share.error();
  const std::string at = share_point().string();
  const std::vector<std::vector<std::string>> steps = {
      {"ls", "-la", at},
      {"df", at},
      {"stat", "-f", at},
      {"mkdir", at + "/saves"},
      {"touch", at + "/saves/slot1"},
      {"cp", at + "/game.exe", at + "/saves/game.bak"},
      {"mv", at + "/saves/game.bak", at + "/saves/game.old"},
      {"rm", at + "/saves/game.old"},
  };
  for (const auto& step : steps) {
    const auto ran = run_tool_step(step);
    EXPECT_TRUE(ran) << ran.error();
  }

  EXPECT_EQ(tree_of(backing() / "saves"), (Tree{{"slot1", ""}}));
}

// rsync -a sets modes, times and links after writing into temporary names, so every
// operation it needs must pass through.
TEST_F(StallingShareTest, RsyncCopyArrivesWholeInTheFolder) {
  const fs::path source = root_ / "source";
  fs::create_directories(source / "data");
  write_text(source / "data" / "pak0.pak", "pak");
  write_text(source / "save.sav", "save");
  fs::permissions(source / "save.sav", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("data/pak0.pak", source / "pak");
  const auto written = fs::last_write_time(source / "save.sav") - 1h;
  fs::last_write_time(source / "save.sav", written);
  auto share = StallingShare::mount(backing(), share_point());
  ASSERT_TRUE(share) << share.error();

  const auto copied =
      run_tool_step({"rsync", "-a", source.string() + "/", (share_point() / "copy").string()});

  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(tree_of(backing() / "copy"), tree_of(source));
  EXPECT_EQ(fs::status(backing() / "copy" / "save.sav").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::last_write_time(backing() / "copy" / "save.sav"), written);
}

// Every call runs against the same share at once; the daemon gives each its own thread, so
// a call that it answered despite the stop would end here. Each call is made once before the
// stop too, so that an answer the kernel kept from then would also show.
TEST_F(StallingShareTest, EveryCallWaitsOnceStoppedAndEndsWithTheShare) {
  auto share = StallingShare::mount(backing(), share_point());
  ASSERT_TRUE(share) << share.error();
  for (const ShareCall& call : kShareCalls) {
    EXPECT_EQ(status_within(start_call(call, share_point()), 5s), 0) << call.name;
  }
  share->stop_answering();

  std::vector<pid_t> children;
  for (const ShareCall& call : kShareCalls) children.push_back(start_call(call, share_point()));
  std::this_thread::sleep_for(1s);
  std::vector<bool> hung;
  for (std::size_t i = 0; i < children.size(); ++i) {
    hung.push_back(!status_within(children[i], 0ms));
    EXPECT_TRUE(hung[i]) << kShareCalls[i].name << " was answered after the stop";
  }

  // A process waiting on a request the daemon already took ignores SIGKILL until the
  // connection is aborted, which releasing the share does.
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (hung[i]) ::kill(children[i], SIGKILL);
  }
  share->release();
  for (std::size_t i = 0; i < children.size(); ++i) {
    if (hung[i]) {
      EXPECT_TRUE(status_within(children[i], 5s)) << kShareCalls[i].name << " is still stuck";
    }
  }
}

// A share whose root answers (from a cache, say) while one folder on it does not.
TEST_F(StallingShareTest, StoppedBelowAFolderTheRestStillAnswers) {
  fs::create_directories(backing() / "Games/Bar");
  write_text(backing() / "Games/game.exe", "MZ game");
  write_text(backing() / "Games/Bar/game.exe", "MZ game");
  auto share = StallingShare::mount(backing(), share_point());
  ASSERT_TRUE(share) << share.error();
  share->stop_answering_below("Games/Bar");
  const ShareCall& stat_call = kShareCalls[0];
  EXPECT_EQ(status_within(start_call(stat_call, share_point() / "Games"), 5s), 0);
  const pid_t stuck = start_call(stat_call, share_point() / "Games/Bar");
  EXPECT_FALSE(status_within(stuck, 1s)) << "answered below the stopped folder";
  ::kill(stuck, SIGKILL);
  share->release();
  EXPECT_TRUE(status_within(stuck, 5s));
}

TEST_F(StallingShareTest, ReleaseLeavesNoMountAndNoDaemon) {
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "stopped" : "answering");
    {
      auto share = StallingShare::mount(backing(), share_point());
      ASSERT_TRUE(share) << share.error();
      if (stopped) share->stop_answering();
    }

    EXPECT_FALSE(mount_at(share_point()));
    EXPECT_EQ(processes_still_running(share_point().string()), std::vector<std::string>{});
  }
}

TEST_F(StallingShareTest, MovedFromShareLeavesTheMountToItsNewOwner) {
  auto share = StallingShare::mount(backing(), share_point());
  ASSERT_TRUE(share) << share.error();

  StallingShare owner = std::move(*share);
  share->release();

  EXPECT_EQ(read_file(owner.mount_point() / "game.exe"), "MZ game");
}

TEST_F(StallingShareTest, MissingFolderFailsWithTheDaemonsWords) {
  const auto share = StallingShare::mount(root_ / "missing", share_point());

  ASSERT_FALSE(share);
  EXPECT_NE(share.error().find("ended before mounting"), std::string::npos) << share.error();
  EXPECT_NE(share.error().find("cannot open " + (root_ / "missing").string()), std::string::npos)
      << share.error();
  EXPECT_FALSE(mount_at(share_point()));
  EXPECT_EQ(processes_still_running(share_point().string()), std::vector<std::string>{});
}

}  // namespace
}  // namespace tarnwick::testing
