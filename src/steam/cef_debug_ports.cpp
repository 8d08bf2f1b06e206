#include "steam/cef_debug_ports.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <string_view>

#include "core/decimal.h"
#include "core/file_io.h"
#include "core/text.h"

namespace tarnwick::steam {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kHelperName = "steamwebhelper";
constexpr std::string_view kPortFlag = "--remote-debugging-port=";
constexpr std::string_view kUidField = "Uid:";

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_process_id(const std::string& name) {
  return !name.empty() && std::ranges::all_of(name, is_ascii_digit);
}

/// The ASCII digits at the start of `text`.
std::string_view leading_digits(std::string_view text) {
  return text.substr(0, std::ranges::find_if_not(text, is_ascii_digit) - text.begin());
}

/// The real user id: the first of the ids on the "Uid:" line of the process's status file.
std::optional<uid_t> real_uid_of(const fs::path& process_dir) {
  const auto status =
      core::read_bytes_limited((process_dir / "status").string(), core::kFileReadLimit);
  if (!status) return std::nullopt;
  for (std::string_view rest = *status; !rest.empty();) {
    std::string_view line = core::take_line(rest);
    if (!line.starts_with(kUidField)) continue;
    line.remove_prefix(kUidField.size());
    while (line.starts_with('\t') || line.starts_with(' ')) line.remove_prefix(1);
    const auto uid = core::parse_unsigned_decimal(leading_digits(line));
    if (!uid || *uid > std::numeric_limits<uid_t>::max()) return std::nullopt;
    return static_cast<uid_t>(*uid);
  }
  return std::nullopt;
}

/// The command line with its NUL argument separators turned into blanks.
std::optional<std::string> command_line_of(const fs::path& process_dir) {
  auto bytes = core::read_bytes_limited((process_dir / "cmdline").string(), core::kFileReadLimit);
  if (!bytes) return std::nullopt;
  std::string text = core::to_valid_utf8(*bytes);
  std::ranges::replace(text, '\0', ' ');
  return text;
}

/// The port named right after the first "--remote-debugging-port=", when it is 1 to 65535.
std::optional<std::uint16_t> debug_port_in(std::string_view command_line) {
  if (command_line.find(kHelperName) == std::string_view::npos) return std::nullopt;
  const auto flag = command_line.find(kPortFlag);
  if (flag == std::string_view::npos) return std::nullopt;
  const std::string_view digits = leading_digits(command_line.substr(flag + kPortFlag.size()));
  if (digits.empty()) return std::nullopt;
  const auto port = core::parse_unsigned_decimal(digits);
  if (!port || *port == 0 || *port > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(*port);
}

}  // namespace

std::vector<std::uint16_t> cef_debug_ports(const std::string& proc_dir) {
  std::error_code error;
  fs::directory_iterator entries(proc_dir, error);
  if (error) return {kDefaultCefDebugPort};
  std::set<std::uint16_t> ports;
  for (; entries != fs::directory_iterator(); entries.increment(error)) {
    if (!is_process_id(entries->path().filename().string())) continue;
    const auto command_line = command_line_of(entries->path());
    if (!command_line) continue;
    const auto port = debug_port_in(*command_line);
    // Another user's process may name any port, and what answers there is not our Steam.
    if (port && real_uid_of(entries->path()) == ::getuid()) ports.insert(*port);
  }
  if (ports.empty()) return {kDefaultCefDebugPort};
  return {ports.begin(), ports.end()};
}

}  // namespace tarnwick::steam
