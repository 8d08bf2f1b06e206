#include "core/stuck_probes.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/file_io.h"
#include "core/paths.h"

namespace tarnwick::core {
namespace {

/// FNV-1a: a stable file name for a folder of any length or characters.
std::string name_of(const std::string& folder) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const unsigned char byte : folder) hash = (hash ^ byte) * 1099511628211ULL;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

}  // namespace

std::string process_start_time(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(file, stat);
  // The command name, in parentheses, may hold spaces; the fields count on after it. A zombie
  // has ended: it only waits to be reaped.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream fields(stat.substr(close + 1));
  std::string field;
  for (int index = 3; index <= 22 && fields >> field; ++index) {
    if (index == 3 && field == "Z") return {};
    if (index == 22) return field;
  }
  return {};
}

std::string StuckProbes::file_of(const std::string& folder) const {
  return join_path(dir_, name_of(folder));
}

bool StuckProbes::still_stuck(const std::string& folder) const {
  if (dir_.empty()) return false;
  const std::string file = file_of(folder);
  std::ifstream record(file);
  pid_t pid = 0;
  std::string start, recorded_folder;
  if (!(record >> pid >> start) || !std::getline(record.ignore(1), recorded_folder)) return false;
  if (recorded_folder != folder) return false;
  if (pid > 0 && process_start_time(pid) == start) return true;
  (void)::unlink(file.c_str());
  return false;
}

void StuckProbes::remember(const std::string& folder, pid_t child) const {
  if (dir_.empty()) return;
  std::error_code ignored;
  std::filesystem::create_directories(dir_, ignored);
  // A record that cannot be written costs one more child in the next command, nothing else.
  (void)replace_file(file_of(folder), std::to_string(child) + " " + process_start_time(child) +
                                          "\n" + folder + "\n");
}

}  // namespace tarnwick::core
