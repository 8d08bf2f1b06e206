#include "support/fake_proc.h"

#include <fstream>
#include <stdexcept>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace tarnwick::testing {

FakeProc::FakeProc() : root_(make_temp_dir("tarnwick-proc-")) {}

FakeProc::~FakeProc() { (void)remove_tree(root_); }

void FakeProc::add_entry(const std::string& name, std::string_view cmdline) {
  fs::create_directories(root_ / name);
  std::ofstream out(root_ / name / "cmdline", std::ios::binary);
  out << cmdline;
  if (!out) throw std::runtime_error("cannot write the command line of " + name);
}

void FakeProc::add_process(int pid, const std::vector<std::string>& argv) {
  std::string cmdline;
  for (const std::string& argument : argv) cmdline.append(argument).push_back('\0');
  add_entry(std::to_string(pid), cmdline);
}

void FakeProc::add_real_process(pid_t pid) {
  fs::create_directory_symlink(fs::path("/proc") / std::to_string(pid),
                               root_ / std::to_string(pid));
}

}  // namespace tarnwick::testing
