#pragma once
// Whether folders answer at all: a network share whose server went away leaves every call on
// it asleep in the kernel, for good, and no signal wakes such a call. Each folder is asked in
// a child process of its own, which is abandoned when it does not answer in time, so that the
// program itself never waits on a dead share and can always exit.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::core {

/// For each folder, in order: whether a child could stat and statvfs it within `limit`, all
/// folders asked at once. A folder that is merely missing answers. A child that does not
/// answer is killed and left behind: it holds none of the program's files or pipes.
std::vector<bool> folders_answering(const std::vector<std::string>& folders,
                                    std::chrono::milliseconds limit);

/// Marks `folder` as one nothing below may be touched: the path checks of core/paths then
/// find everything there missing.
void fence_off(std::string_view folder);

/// Whether `path` is a fenced folder or lies below one, by whole components as written.
bool is_fenced(std::string_view path);

}  // namespace tarnwick::core
