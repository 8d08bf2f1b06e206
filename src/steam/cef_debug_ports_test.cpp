/*
 * Checks cef_debug_ports against fake process folders built by testing::FakeProc, whose path is
 * passed in place of "/proc". The table test builds a fresh folder for each case from pairs of
 * folder name and raw command line, then compares the returned list and names the case on failure.
 * The owner test rewrites one entry's status file to vary the real user id. The last two tests
 * cover an entry with no readable command line and a folder that cannot be listed.
 */
#include "steam/cef_debug_ports.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/fake_proc.h"

namespace tarnwick::steam {
namespace {

using namespace std::string_literals;

struct PortsCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> entries;  ///< folder name, raw cmdline
  std::vector<std::uint16_t> ports;
};

TEST(CefDebugPorts, ReadsThePortOfEachWebHelper) {
  // The ""s suffix keeps the embedded NUL bytes that a real cmdline file uses between arguments; a
  // plain literal turned into std::string would stop at the first one.
  const std::string helper = "/home/deck/.steam/ubuntu12_64/steamwebhelper\0"s;
  // In "only the first flag counts", the first value "x" has no leading digits, so the process is
  // dropped rather than read from the second flag, leaving 8080. In the split-flag case the NUL
  // becomes a blank, giving "--remote-debugging-port =9222", which no longer contains the flag
  // text.
  const std::vector<PortsCase> cases = {
      {"no web helper: Steam's default port", {{"100", "/usr/bin/bash\0"s}}, {8080}},
      {"ascending, each once",
       {{"10", helper + "--remote-debugging-port=9222\0"s},
        {"11", helper + "--remote-debugging-port=8080\0"s},
        {"12", helper + "-lang=en\0--remote-debugging-port=8080\0"s}},
       {8080, 9222}},
      {"the helper's name anywhere in the command line",
       {{"20", "/usr/bin/env\0steamwebhelper-wrapper\0--remote-debugging-port=9333\0"s}},
       {9333}},
      {"port flag without the helper's name",
       {{"21", "chromium\0--remote-debugging-port=9222\0"s}},
       {8080}},
      {"leading digits of a value followed by letters",
       {{"30", helper + "--remote-debugging-port=8081x\0"s}},
       {8081}},
      {"a value that ends the command line",
       {{"31", helper + "--remote-debugging-port=9000"s}},
       {9000}},
      {"zero, too large, letters, empty: no port",
       {{"40", helper + "--remote-debugging-port=0\0"s},
        {"41", helper + "--remote-debugging-port=70000\0"s},
        {"42", helper + "--remote-debugging-port=abc\0"s},
        {"43", helper + "--remote-debugging-port=\0"s},
        {"44", helper + "--remote-debugging-port=99999999999999999999999\0"s}},
       {8080}},
      {"only the first flag counts",
       {{"50", helper + "--remote-debugging-port=x\0--remote-debugging-port=9222\0"s}},
       {8080}},
      {"the separator is a blank, so a flag split across arguments does not count",
       {{"51", helper + "--remote-debugging-port\0=9222\0"s}},
       {8080}},
      {"invalid UTF-8 elsewhere in the command line",
       {{"60", helper + "--title=\xff\xfe\0--remote-debugging-port=9444\0"s}},
       {9444}},
      {"folders that are no process ids are skipped",
       {{"self", helper + "--remote-debugging-port=9001\0"s},
        {"12a", helper + "--remote-debugging-port=9002\0"s},
        {"70", helper + "--remote-debugging-port=9003\0"s}},
       {9003}},
  };
  // Each case gets its own FakeProc, so entries from earlier cases cannot add ports to later
  // results.
  for (const PortsCase& c : cases) {
    testing::FakeProc proc;
    for (const auto& [name, cmdline] : c.entries) proc.add_entry(name, cmdline);
    EXPECT_EQ(cef_debug_ports(proc.path().string()), c.ports) << c.what;
  }
}

/// A status file's user id line: the real user, then the effective, saved and file system ones.
std::string uid_line(uid_t real, uid_t effective) {
  // Example: uid_line(1000, 1001) gives "Uid:\t1000\t1001\t1001\t1001\n"; real_uid_of reads only
  // the first number, so the acting ids never decide the outcome.
  const std::string acting = "\t" + std::to_string(effective);
  return "Uid:\t" + std::to_string(real) + acting + acting + acting + "\n";
}

TEST(CefDebugPorts, CountsOnlyProcessesOfItsOwnRealUser) {
  const uid_t own = ::getuid();
  // Being one above own, this id never equals getuid(), even when the addition wraps to 0.
  const uid_t other = own + 1;
  struct OwnerCase {
    const char* what;
    std::optional<std::string> status;  ///< the status file; none when missing
    std::vector<std::uint16_t> ports;
  };
  const std::vector<OwnerCase> cases = {
      {"this user", "Name:\tsteamwebhelper\n" + uid_line(own, own), {9222}},
      {"another user", "Name:\tsteamwebhelper\n" + uid_line(other, other), {8080}},
      {"another real user acting as this one", uid_line(other, own), {8080}},
      {"this real user acting as another", uid_line(own, other), {9222}},
      {"no user id line", "Name:\tsteamwebhelper\nGid:\t0\t0\t0\t0\n", {8080}},
      {"an unreadable user id", "Uid:\tx\t0\t0\t0\n", {8080}},
      {"no status file", std::nullopt, {8080}},
  };
  // In "an unreadable user id", "x" leaves no leading digits, and the expected 8080 shows that an
  // empty digit run yields no uid.
  for (const OwnerCase& c : cases) {
    testing::FakeProc proc;
    proc.add_entry("90", "steamwebhelper\0--remote-debugging-port=9222\0"s);
    const auto status = proc.path() / "90" / "status";
    // The file is removed first so that the "no status file" case really has none, whatever
    // add_entry wrote there; removing a file that is not there is not an error.
    std::filesystem::remove(status);
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // closed before cef_debug_ports reads it.
    if (c.status) std::ofstream(status) << *c.status;
    EXPECT_EQ(cef_debug_ports(proc.path().string()), c.ports) << c.what;
  }
}

TEST(CefDebugPorts, SkipsProcessesWithoutReadableCommandLines) {
  testing::FakeProc proc;
  // Folder "80" has no cmdline file, so command_line_of fails for it and the scan goes on to "81"
  // instead of stopping.
  std::filesystem::create_directories(proc.path() / "80");
  proc.add_entry("81", "steamwebhelper\0--remote-debugging-port=9555\0"s);
  EXPECT_EQ(cef_debug_ports(proc.path().string()), std::vector<std::uint16_t>{9555});
}

TEST(CefDebugPorts, FallsBackToSteamsDefaultWhenTheFolderCannotBeListed) {
  testing::FakeProc proc;
  // A folder that does not exist makes the directory_iterator constructor report an error, which
  // yields [8080] rather than an empty list.
  EXPECT_EQ(cef_debug_ports((proc.path() / "missing").string()), std::vector<std::uint16_t>{8080});
}

}  // namespace
}  // namespace tarnwick::steam
