// Commands that change files wait for one another; the program works when a caller closed its
// standard streams.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "core/writer_lock.h"
#include "support/lutris_library.h"
#include "support/sandbox.h"
#include "support/temp_dir.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

class OneWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.set_env("MIGRATE_OWNER", "root");
    sandbox_.set_env("MIGRATE_GROUP", "root");
    fs::create_directories(internal_ / "Foo/drive_c");
    fs::create_directories(sd_);
    std::ofstream(internal_ / "Foo/drive_c/game.exe") << "MZ";
    library_.add_game_with_file(
        {.name = "Foo", .slug = "foo", .runner = "wine", .configpath = "foo"},
        (internal_ / "Foo/drive_c/game.exe").string(), (internal_ / "Foo").string());
    RunResult saved = sandbox_.run({"volumes", "save"}, volumes_.dump());
    ASSERT_EQ(saved.exit_code, 0) << saved.err;
  }

  fs::path program_config() const { return sandbox_.config_dir() / "tarnwick-helper"; }

  Sandbox sandbox_;
  fs::path internal_ = sandbox_.root() / "internal/Games";
  fs::path sd_ = sandbox_.root() / "sd/Games";
  Json volumes_ =
      Json::array({{{"id", "internal"}, {"kind", "local"}, {"root", internal_.string()}},
                   {{"id", "sd"}, {"kind", "local"}, {"root", sd_.string()}}});
  LutrisLibrary library_{sandbox_};
};

TEST_F(OneWriter, WritersGiveUpNamingTheRunningCommandAndReadersDoNotWait) {
  auto held = core::take_writer_lock(program_config().string(), "migrate --group foo --target sd",
                                     std::chrono::milliseconds(0));
  ASSERT_TRUE(held.has_value()) << held.error();
  const std::string busy =
      "another command is changing the same files: migrate --group foo --target sd (pid " +
      std::to_string(::getpid()) + "); try again when it has finished";

  RunResult migrate = sandbox_.run({"migrate", "--group", "Foo", "--target", "sd"});
  EXPECT_EQ(migrate.exit_code, 1);
  EXPECT_EQ(migrate.lines(),
            (std::vector<Json>{{{"message", busy}, {"percent", nullptr}, {"type", "error"}}}));
  RunResult remove = sandbox_.run({"remove", "--slug", "foo", "--execute"});
  EXPECT_EQ(remove.exit_code, 1);
  EXPECT_EQ(remove.lines(), (std::vector<Json>{{{"error", busy}, {"ok", false}, {"slug", "foo"}}}));
  RunResult save = sandbox_.run({"volumes", "save"}, volumes_.dump());
  EXPECT_EQ(save.exit_code, 1);
  EXPECT_EQ(save.err, "[tarnwick-storage] error: " + busy + "\n");
  RunResult fix = sandbox_.run({"fix-permissions"});
  EXPECT_EQ(fix.exit_code, 1);
  EXPECT_EQ(fix.err, "[tarnwick-storage] error: " + busy + "\n");
  // pkexec's variable, which anyone can set and a root shell opened through pkexec has, makes no
  // run one that may write without the lock. (A mount path no run may install, whatever happens.)
  sandbox_.set_env("PKEXEC_UID", std::to_string(::getuid()));
  RunResult mount = sandbox_.run({"volumes", "install-mount"}, R"({"kind": "nfs", "where": "/x"})");
  EXPECT_EQ(mount.exit_code, 1);
  EXPECT_EQ(mount.err, "[tarnwick-storage] error: " + busy + "\n");
  sandbox_.unset_env("PKEXEC_UID");
  EXPECT_TRUE(fs::exists(internal_ / "Foo/drive_c/game.exe"));

  // Reading never waits for the lock.
  EXPECT_EQ(sandbox_.run({"list"}).exit_code, 0);
  EXPECT_EQ(sandbox_.run({"remove", "--slug", "foo"}).exit_code, 0);
  EXPECT_EQ(sandbox_.run({"volumes", "list"}).exit_code, 0);

  held = core::fail("released");
  EXPECT_EQ(sandbox_.run({"migrate", "--group", "Foo", "--target", "sd"}).exit_code, 0);
}

// Without the fix the first file the program opened took the closed number, and its JSON lines
// were written into that file.
TEST_F(OneWriter, ClosedStandardStreamsAreNotTakenForFiles) {
  const std::string database = read_file(library_.db_path());
  const std::string volumes = read_file(program_config() / "volumes.json");
  sandbox_.set_launcher({"sh", "-c", "exec \"$@\" <&- >&- 2>&-", "sh"});
  RunResult migrate = sandbox_.run({"migrate", "--group", "Foo", "--target", "sd"});
  EXPECT_EQ(migrate.exit_code, 0);
  EXPECT_EQ(migrate.out, "");
  EXPECT_TRUE(fs::exists(sd_ / "Foo/drive_c/game.exe"));
  EXPECT_EQ(read_file(library_.db_path()), database);
  EXPECT_EQ(read_file(program_config() / "volumes.json"), volumes);
  EXPECT_NE(read_file(library_.games_dir() / "foo.yml").find(sd_.string()), std::string::npos);
}

// The lock lives in the configuration folder, so taking it must fail the way the command's own
// first write there does.
TEST(OneWriterLock, AConfigFolderThatCannotBeMadeGivesTheCommandsMkdirError) {
  Sandbox sandbox;
  const fs::path blocker = sandbox.root() / "blocker";
  std::ofstream(blocker) << "not a folder";
  sandbox.set_env("XDG_CONFIG_HOME", blocker.string());
  const std::string expected = "[tarnwick-storage] error: mkdir " +
                               (blocker / "tarnwick-helper").string() + ": Not a directory\n";
  const Json nfs = {
      {"kind", "nfs"}, {"label", "NAS"}, {"mountPath", "/mnt/nas"}, {"source", "nas:/games"}};
  for (const auto& [args, input] : std::vector<std::pair<Argv, std::string>>{
           {{"volumes", "save"}, R"({"volumes": [{"id": "sd", "kind": "local", "root": "/sd"}]})"},
           {{"volumes", "install-mount"}, nfs.dump()}}) {
    RunResult run = sandbox.run(args, input);
    EXPECT_EQ(run.exit_code, 1) << args[1];
    EXPECT_EQ(run.err, expected) << args[1];
  }
}

}  // namespace
}  // namespace tarnwick::testing
