#pragma once
// The TCP ports on which the Steam client's embedded browser offers its debugging interface.

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwick::steam {

inline constexpr const char* kProcDir = "/proc";

/// The port Steam uses when remote debugging is switched on without a port of its own.
inline constexpr std::uint16_t kDefaultCefDebugPort = 8080;

/// The "--remote-debugging-port=" values (1 to 65535) of every process under `proc_dir` whose
/// real user is this program's and whose command line mentions "steamwebhelper": ascending,
/// without duplicates, and [8080] when there is none or the folder cannot be listed.
std::vector<std::uint16_t> cef_debug_ports(const std::string& proc_dir = kProcDir);

}  // namespace tarnwick::steam
