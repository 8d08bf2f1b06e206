/*
 * Tests the file helpers of core/file_io.h on real files in a scratch directory that each test
 * gets to itself. The helpers are read_bytes_limited and read_text_limited (size limits,
 * non-regular files, UTF-8), remove_file_and_leftovers, and replace_file and
 * replace_file_with_mode (whole-file replacement). Each test builds its input with write_file,
 * then checks either the returned value or the exact error message. Afterwards it often lists the
 * directory through entries() to show that no temporary file stayed. The replacement fixtures set
 * the umask to 022 in SetUp and restore the saved one in TearDown, so expected modes do not depend
 * on the caller's shell.
 */
#include "core/file_io.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include "support/temp_dir.h"
#include "support/write_observer.h"

namespace fs = std::filesystem;

namespace tarnwick::core {
namespace {

using ::testing::ElementsAre;
using testing::read_file;

/// Names parameterised cases after their `name` field.
constexpr auto case_name = [](const auto& param_info) { return param_info.param.name; };

/// Bytes of every value, NUL and 0xff included, so nothing on the way may treat them as text.
std::string binary_bytes(std::size_t size) {
  std::string bytes(size, '\0');
  // Byte i is i * 7 mod 256: byte 0 is NUL, byte 1 is 7, byte 37 is 259 mod 256 = 3. Since 7 and
  // 256 share no factor, every run of 256 bytes holds each value exactly once.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 256);
  return bytes;
}

/// A scratch directory, removed after the test.
class FileIoTest : public ::testing::Test {
 protected:
  // Joins the name under the scratch directory; a name may hold a subdirectory, as
  // "dotfiles/pointed-to" does, which the test must create first.
  std::string path(const std::string& name) const { return (directory_.path() / name).string(); }

  std::string write_file(const std::string& name, const std::string& contents) const {
    // The unnamed stream is destroyed at the end of this statement, so the file is closed and
    // flushed before its path is handed back; binary mode keeps NUL and 0xff bytes as written.
    std::ofstream(path(name), std::ios::binary) << contents;
    return path(name);
  }

  static struct stat status_of(const std::string& file) {
    // lstat reports a symbolic link itself rather than what it points to, which the link tests
    // need to tell a link from the regular file that replaced it.
    struct stat status {};
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions returning
    // void; on failure the zeroed status is returned.
    EXPECT_EQ(::lstat(file.c_str(), &status), 0) << file;
    return status;
  }

  // Keeps the permission bits together with set-user-id, set-group-id and sticky, and drops the
  // file-type bits, so 04755 compares directly.
  static mode_t mode_of(const std::string& file) { return status_of(file).st_mode & 07777; }

  // Collects bare file names in a std::set, so ElementsAre must list them in byte order; names
  // starting with a dot, such as leftover temporaries, are included.
  std::set<std::string> entries() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory_.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  testing::TempFolder directory_{"file_io_test_"};
};

// --- read_bytes_limited ------------------------------------------------------------------------

struct LimitCase {
  // Becomes the test's name through case_name.
  std::string name;
  // Number of bytes written by binary_bytes.
  std::size_t size;
  // Passed unchanged as read_bytes_limited's limit.
  std::size_t limit;
};

class FileIoReadLimit : public FileIoTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(FileIoReadLimit, ReadsUpToTheLimitAndRefusesMore) {
  const LimitCase& limits = GetParam();
  const std::string contents = binary_bytes(limits.size);
  const std::string file = write_file("data", contents);

  const auto result = read_bytes_limited(file, limits.limit);
  if (limits.size <= limits.limit) {
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, contents);
  } else {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(),
              file + " is larger than " + std::to_string(limits.limit) + " bytes");
  }
}

// The limit must hold however many reads the file takes (see the stated-size test below).
INSTANTIATE_TEST_SUITE_P(FileIo, FileIoReadLimit,
                         ::testing::Values(LimitCase{"EmptyWithZeroLimit", 0, 0},
                                           LimitCase{"OneByteOverZeroLimit", 1, 0},
                                           LimitCase{"BelowLimit", 4, 5},
                                           LimitCase{"ExactlyAtLimit", 5, 5},
                                           LimitCase{"OneOverLimit", 6, 5},
                                           LimitCase{"ManyReadsAtLimit", 200000, 200000},
                                           LimitCase{"ManyReadsOneOver", 200001, 200000},
                                           LimitCase{"FarOverLimit", 200000, 10}),
                         case_name);

struct NonRegularCase {
  std::string name;
  // Creates the entry inside the scratch directory and returns its path; the character-device case
  // ignores the directory and returns an existing system path.
  std::function<std::string(const fs::path& directory)> make;
};

class FileIoNonRegular : public FileIoTest, public ::testing::WithParamInterface<NonRegularCase> {};

TEST_P(FileIoNonRegular, IsRefusedWithoutBlocking) {
  const std::string file = GetParam().make(directory_.path());
  // A FIFO opened without O_NONBLOCK would wait for a writer forever; end the run instead.
  ::alarm(20);
  const auto result = read_bytes_limited(file, kFileReadLimit);
  ::alarm(0);
  ASSERT_FALSE(result.has_value());
  // A directory, a FIFO and a character device all give the same message.
  EXPECT_EQ(result.error().message(), file + " is not a regular file");
}

INSTANTIATE_TEST_SUITE_P(
    FileIo, FileIoNonRegular,
    ::testing::Values(NonRegularCase{"Directory",
                                     [](const fs::path& directory) {
                                       fs::create_directory(directory / "folder");
                                       return (directory / "folder").string();
                                     }},
                      NonRegularCase{"Fifo",
                                     [](const fs::path& directory) {
                                       const std::string fifo = (directory / "fifo").string();
                                       // EXPECT, since the lambda returns a string and cannot hold
                                       // an ASSERT.
                                       EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
                                       return fifo;
                                     }},
                      NonRegularCase{"CharacterDevice",
                                     [](const fs::path&) { return std::string("/dev/null"); }}),
    case_name);

// A replacement killed before its rename leaves its temporary file; removing the record it
// was writing takes that along, and nothing of another file's.
TEST_F(FileIoTest, RemovingARecordTakesTheLeftoversOfKilledReplacements) {
  write_file("1.json", "{}");
  write_file(".1.json.tmp.4242.0", "{");
  // This name also begins with ".1", so the test shows that leftovers are matched on the whole
  // record name "1.json", not on a prefix of it.
  write_file(".11.json.tmp.4242.0", "{");
  write_file("2.json", "{}");
  remove_file_and_leftovers(path("1.json"));
  // Only the record and its own leftover are gone.
  EXPECT_EQ(entries(), (std::set<std::string>{".11.json.tmp.4242.0", "2.json"}));
}

TEST_F(FileIoTest, ReadingAMissingFileGivesTheSystemErrorText) {
  const auto result = read_bytes_limited(path("missing"), kFileReadLimit);
  ASSERT_FALSE(result.has_value());
  // Unlike the size and non-regular-file errors, this message is the bare system text, without the
  // path.
  EXPECT_EQ(result.error().message(), "No such file or directory");
}

TEST_F(FileIoTest, FileHoldingMoreThanItsStatedSizeIsReadToTheEnd) {
  // A /proc file states a size of 0 whatever it holds, so one read of that size cannot do.
  const std::string file = "/proc/self/cmdline";
  // Read by a separate helper, so the expected bytes do not come from the code under test.
  const std::string expected = read_file(file);
  // Also keeps expected.size() - 1 below from wrapping around to the largest size_t.
  ASSERT_FALSE(expected.empty());
  const auto result = read_bytes_limited(file, kFileReadLimit);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, expected);
  // A limit one byte short must fail. This shows the limit is checked against the bytes actually
  // read, not against the stated size of 0.
  EXPECT_FALSE(read_bytes_limited(file, expected.size() - 1).has_value());
}

// --- read_text_limited -------------------------------------------------------------------------

struct TextCase {
  std::string name;
  std::string contents;
  bool valid;
};

class FileIoReadText : public FileIoTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(FileIoReadText, AcceptsOnlyValidUtf8) {
  // The error of read_bytes_limited is passed through unchanged when the read itself fails (see
  // ReadTextPassesReadErrorsOn).
  const auto result = read_text_limited(write_file("text", GetParam().contents), kFileReadLimit);
  if (GetParam().valid) {
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(*result, GetParam().contents);
  } else {
    ASSERT_FALSE(result.has_value());
    // Every invalid case gives this same message; no part of the text is returned.
    EXPECT_EQ(result.error().message(), "stream did not contain valid UTF-8");
  }
}

// The valid cases hold two- and three-byte sequences. The invalid ones hold a stray continuation
// byte, a sequence cut short at the end of the file, and an overlong form.
INSTANTIATE_TEST_SUITE_P(
    FileIo, FileIoReadText,
    ::testing::Values(TextCase{"Empty", "", true},
                      TextCase{"MultiByteCharacters", "h\xc3\xa9llo \xe2\x9c\x93\n", true},
                      TextCase{"LoneContinuationByte", "a\x80z", false},
                      TextCase{"TruncatedSequenceAtTheEnd", "abc\xe2\x9c", false},
                      TextCase{"OverlongEncoding", "\xc0\xaf", false}),
    case_name);

TEST_F(FileIoTest, ReadTextPassesReadErrorsOn) {
  const std::string file = write_file("big", "123456");
  // Both failures keep the exact messages that read_bytes_limited gives for the same files.
  const auto too_large = read_text_limited(file, 5);
  ASSERT_FALSE(too_large.has_value());
  EXPECT_EQ(too_large.error().message(), file + " is larger than 5 bytes");

  const auto missing = read_text_limited(path("missing"), kFileReadLimit);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "No such file or directory");
}

// --- replace_file ------------------------------------------------------------------------------

/// Runs with a known umask, restored afterwards.
class FileIoReplace : public FileIoTest {
 protected:
  // umask returns the mask it replaces; keeping it lets TearDown undo both this value and any
  // umask a test sets later.
  void SetUp() override { previous_umask_ = ::umask(022); }
  void TearDown() override { ::umask(previous_umask_); }

 private:
  mode_t previous_umask_ = 0;
};

TEST_F(FileIoReplace, ReplacesTheWholeContentsAndLeavesNoTemporaryFile) {
  // The old contents are longer than the new ones, so any tail of the old file that remained would
  // show in the comparison.
  const std::string target = write_file("target", "old contents, longer than the new ones");
  const std::string contents = binary_bytes(3000);

  const auto result = replace_file(target, contents);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(read_file(target), contents);
  // Only the target remains, so the temporary file used for the replacement is gone.
  EXPECT_THAT(entries(), ElementsAre("target"));
}

TEST_F(FileIoReplace, RelativePathIsReplacedInTheCurrentDirectory) {
  const fs::path previous = fs::current_path();
  fs::current_path(directory_.path());
  const auto result = replace_file("target", "contents");
  // Restored before any ASSERT below, so an early return cannot leave the process inside a
  // directory that is removed after the test.
  fs::current_path(previous);

  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(read_file(path("target")), "contents");
  EXPECT_THAT(entries(), ElementsAre("target"));
}

struct NewFileCase {
  std::string name;
  mode_t umask;
  // The expected mode, 0666 with the umask's bits cleared.
  mode_t mode;
};

class FileIoReplaceNewFile : public FileIoReplace,
                             public ::testing::WithParamInterface<NewFileCase> {};

TEST_P(FileIoReplaceNewFile, GetsMode0666LessTheUmask) {
  ::umask(GetParam().umask);
  const auto result = replace_file(path("new"), "contents");
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(read_file(path("new")), "contents");
  // For example, 0666 with umask 027 clears group write and all bits for others, giving 0640; with
  // 077 it gives 0600.
  EXPECT_EQ(mode_of(path("new")), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(FileIo, FileIoReplaceNewFile,
                         ::testing::Values(NewFileCase{"NoUmask", 0, 0666},
                                           NewFileCase{"Umask027", 027, 0640},
                                           NewFileCase{"Umask077", 077, 0600}),
                         case_name);

struct ExistingModeCase {
  std::string name;
  mode_t mode;
};

class FileIoReplaceExisting : public FileIoReplace,
                              public ::testing::WithParamInterface<ExistingModeCase> {};

// The umask (022) would give 0644 to a new file; the target's own bits must win.
TEST_P(FileIoReplaceExisting, KeepsTheTargetsPermissionBits) {
  const std::string target = write_file("target", "old");
  // Set after writing, since the file write_file creates under umask 022 starts at 0644.
  ASSERT_EQ(::chmod(target.c_str(), GetParam().mode), 0);

  const auto result = replace_file(target, "new");
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(read_file(target), "new");
  // mode_of keeps the set-user-id bit, so the SetUserId case checks that 04755 survives the
  // replacement.
  EXPECT_EQ(mode_of(target), GetParam().mode);
}

INSTANTIATE_TEST_SUITE_P(FileIo, FileIoReplaceExisting,
                         ::testing::Values(ExistingModeCase{"OwnerOnly", 0600},
                                           ExistingModeCase{"Executable", 0755},
                                           ExistingModeCase{"SetUserId", 04755}),
                         case_name);

TEST_F(FileIoReplace, KeepsTheTargetsOwnerWhenRunAsRoot) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
  const std::string target = write_file("target", "old");
  // Numeric ids that need no matching user entry; only root may set them.
  ASSERT_EQ(::chown(target.c_str(), 12345, 23456), 0);

  const auto result = replace_file(target, "new");
  ASSERT_TRUE(result.has_value()) << result.error();
  const struct stat status = status_of(target);
  EXPECT_EQ(status.st_uid, 12345u);
  EXPECT_EQ(status.st_gid, 23456u);
}

TEST_F(FileIoReplace, SymbolicLinkStaysAndTheFileItPointsToIsReplaced) {
  fs::create_directories(directory_.path() / "dotfiles");
  const std::string pointed_to = write_file("dotfiles/pointed-to", "old");
  ASSERT_EQ(::chmod(pointed_to.c_str(), 0600), 0);
  // The link's relative target resolves against the link's own directory.
  fs::create_symlink("dotfiles/pointed-to", path("link"));

  const auto result = replace_file(path("link"), "new");
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(fs::is_symlink(path("link")));
  EXPECT_EQ(read_file(pointed_to), "new");
  EXPECT_EQ(mode_of(pointed_to), 0600u);
  // Only the top level is listed: the link and the directory it points into.
  EXPECT_THAT(entries(), ElementsAre("dotfiles", "link"));
}

TEST_F(FileIoReplace, DanglingSymbolicLinkIsReplacedByTheFile) {
  // The link's target does not exist.
  fs::create_symlink("nowhere", path("link"));
  const auto result = replace_file(path("link"), "new");
  ASSERT_TRUE(result.has_value()) << result.error();
  // lstat shows that the path itself is now a regular file, not a link whose target was created.
  EXPECT_TRUE(S_ISREG(status_of(path("link")).st_mode));
  EXPECT_EQ(read_file(path("link")), "new");
}

TEST_F(FileIoReplace, MissingDirectoryGivesTheSystemErrorText) {
  const auto result = replace_file(path("missing/target"), "contents");
  ASSERT_FALSE(result.has_value());
  // The missing parent gives the plain system text, without the path.
  EXPECT_EQ(result.error().message(), "No such file or directory");
}

TEST_F(FileIoReplace, FailedRenameRemovesTheTemporaryFile) {
  // A non-empty directory cannot be renamed over, so the failure comes after the temporary
  // file was written.
  fs::create_directories(directory_.path() / "target" / "inside");

  const auto result = replace_file(path("target"), "contents");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "Is a directory");
  // The directory named "target" is the only entry left; no temporary file stays beside it.
  EXPECT_THAT(entries(), ElementsAre("target"));
}

// --- replace_file_with_mode ---------------------------------------------------------------------

struct FixedModeCase {
  std::string name;
  mode_t umask;
  mode_t mode;
  // Mode 0666 is wider than any requested mode, so the test shows the result is set exactly and
  // not taken from the old file.
  bool existing;  ///< an older file (mode 0666) stands at the path
};

class FileIoReplaceFixedMode : public FileIoReplace,
                               public ::testing::WithParamInterface<FixedModeCase> {};

TEST_P(FileIoReplaceFixedMode, GivesExactlyThatModeWhateverTheUmaskAndTheOldFile) {
  const FixedModeCase& fixed = GetParam();
  if (fixed.existing) {
    ASSERT_EQ(::chmod(write_file("target", "old").c_str(), 0666), 0);
  }
  ::umask(fixed.umask);
  const auto result = replace_file_with_mode(path("target"), "new", fixed.mode);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(read_file(path("target")), "new");
  // UnitFileUnderUmask077 expects 0644, although the umask alone would give 0600, so the given
  // mode must win over the umask in both directions.
  EXPECT_EQ(mode_of(path("target")), fixed.mode);
  EXPECT_THAT(entries(), ElementsAre("target"));
}

INSTANTIATE_TEST_SUITE_P(FileIo, FileIoReplaceFixedMode,
                         ::testing::Values(FixedModeCase{"SecretUnderNoUmask", 0, 0600, false},
                                           FixedModeCase{"SecretOverAnOpenFile", 022, 0600, true},
                                           FixedModeCase{"UnitFileUnderUmask077", 077, 0644, false},
                                           FixedModeCase{"UnitFileOverAnOpenFile", 022, 0644,
                                                         true}),
                         case_name);

// Seen from outside, one write at a time: a file made with the umask's mode and narrowed after
// its contents would show its password to everyone for a moment.
TEST_F(FileIoReplace, FixedModeIsInPlaceBeforeTheFirstByte) {
  // Returns a reason when writes cannot be observed here, and the test is skipped.
  if (auto reason = testing::write_observation_unavailable()) GTEST_SKIP() << *reason;
  ::umask(0);
  const std::string target = path("credentials");
  const auto writes = testing::observe_writes(
      [&] { return replace_file_with_mode(target, "password=secret\n", 0600).has_value(); });
  ASSERT_TRUE(writes.has_value()) << writes.error();

  std::size_t into_directory = 0;
  for (const testing::ObservedWrite& write : *writes) {
    // Only writes into the scratch directory count.
    if (fs::path(write.path).parent_path() != directory_.path()) continue;
    ++into_directory;
    EXPECT_EQ(write.mode, 0600u) << write.path;
  }
  // Requires at least one counted write, so the loop's checks cannot pass on nothing.
  EXPECT_GT(into_directory, 0u) << "no write into the folder was seen";
  EXPECT_EQ(read_file(target), "password=secret\n");
}

// A masked unit is a link to /dev/null; following it would rename the new file over that.
TEST_F(FileIoReplace, FixedModeReplacesASymbolicLinkInsteadOfFollowingIt) {
  const std::string pointed_to = write_file("pointed-to", "untouched");
  fs::create_symlink("pointed-to", path("link"));

  const auto result = replace_file_with_mode(path("link"), "new", 0644);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_TRUE(S_ISREG(status_of(path("link")).st_mode));
  EXPECT_EQ(read_file(path("link")), "new");
  // The file the link pointed to keeps its old contents.
  EXPECT_EQ(read_file(pointed_to), "untouched");
}

TEST_F(FileIoReplace, FixedModeFileBelongsToTheWriter) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
  const std::string target = write_file("target", "old");
  ASSERT_EQ(::chown(target.c_str(), 12345, 23456), 0);

  const auto result = replace_file_with_mode(target, "new", 0600);
  ASSERT_TRUE(result.has_value()) << result.error();
  // Unlike replace_file, the replaced file takes the writer's effective user and group, not 12345
  // and 23456.
  EXPECT_EQ(status_of(target).st_uid, ::geteuid());
  EXPECT_EQ(status_of(target).st_gid, ::getegid());
}

}  // namespace
}  // namespace tarnwick::core
