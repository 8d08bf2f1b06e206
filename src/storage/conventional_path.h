#pragma once
// The spelling of a path the system conventionally writes, where /mnt or /home are links.

#include <string>
#include <string_view>

namespace tarnwick::storage {

/// The path as the system conventionally writes it: a canonical /var/home/... (where /home
/// is a link) becomes /home/..., and likewise for /mnt. Only whole leading components.
std::string conventional_path(std::string_view path);

}  // namespace tarnwick::storage
