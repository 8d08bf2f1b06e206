/*
 * Builds a folder shaped like /proc for tests: each entry is a directory named by a pid or any
 * chosen name, holding a cmdline file and a status file whose Uid line names one user, or else a
 * symlink to the real /proc entry of a live process. add_process joins its arguments into the
 * NUL-separated cmdline form and passes them to add_entry.
 */
#include "support/fake_proc.h"

#include <fstream>
#include <stdexcept>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace tarnwick::testing {
namespace {

void write_file(const fs::path& path, std::string_view contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
  // The check comes after the write, so both a file that cannot be opened and a failed write throw
  // rather than leave a partial tree.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

/// The lines of a status file up to the user ids, as the kernel writes them.
std::string status_text(uid_t real_uid) {
  // Repeated four times for the real, effective, saved and file system user ids of the Uid line.
  const std::string uid = std::to_string(real_uid);
  return "Name:\tstand-in\nUmask:\t0022\nState:\tS (sleeping)\nUid:\t" + uid + "\t" + uid + "\t" +
         uid + "\t" + uid + "\n";
}

}  // namespace

void FakeProc::add_entry(const std::string& name, std::string_view cmdline, uid_t real_uid) {
  // create_directories accepts an existing folder, so adding the same name again overwrites its
  // two files.
  fs::create_directories(path() / name);
  write_file(path() / name / "cmdline", cmdline);
  write_file(path() / name / "status", status_text(real_uid));
}

void FakeProc::add_process(int pid, const std::vector<std::string>& argv, uid_t real_uid) {
  std::string cmdline;
  // For example {"a", "bc"} gives "a\0bc\0", each argument ended by a NUL.
  for (const std::string& argument : argv) cmdline.append(argument).push_back('\0');
  add_entry(std::to_string(pid), cmdline, real_uid);
}

void FakeProc::add_real_process(pid_t pid) {
  // Through the link the live process's own files are read under the fake root; creating the link
  // throws when the name already exists.
  fs::create_directory_symlink(fs::path("/proc") / std::to_string(pid),
                               path() / std::to_string(pid));
}

}  // namespace tarnwick::testing
