#pragma once
// A folder laid out like /proc with only the processes a test names, so code that scans
// process command lines sees exactly those.

#include <sys/types.h>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"

namespace tarnwick::testing {

class FakeProc {
 public:
  FakeProc() = default;
  FakeProc(const FakeProc&) = delete;
  FakeProc& operator=(const FakeProc&) = delete;

  const std::filesystem::path& path() const { return root_.path(); }

  /// "<name>/cmdline" holding exactly these bytes, and "<name>/status" naming `real_uid` as
  /// the process's user (real, effective, saved and file system alike).
  void add_entry(const std::string& name, std::string_view cmdline, uid_t real_uid = ::getuid());

  /// Process `pid` with these arguments, each ended by a NUL as the kernel writes them.
  void add_process(int pid, const std::vector<std::string>& argv, uid_t real_uid = ::getuid());

  /// A real process: "<pid>" links to its entry in the real /proc.
  void add_real_process(pid_t pid);

 private:
  TempFolder root_{"tarnwick-proc-"};
};

}  // namespace tarnwick::testing
