#pragma once
// Variables of the test process itself, changed for one test and restored afterwards.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tarnwick::testing {

/// Restores every variable it changed, to its value or absence before the first change.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);

  /// Puts `dir` first on PATH, so the tools this process starts are looked up there first.
  void prepend_path(const std::filesystem::path& dir);

 private:
  void remember(const std::string& name);

  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace tarnwick::testing
