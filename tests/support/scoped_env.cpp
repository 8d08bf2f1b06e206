/*
 * Changes the test process's own environment with setenv and unsetenv, first saving each
 * variable's earlier value, or its absence, in saved_. The destructor writes every saved value
 * back or unsets the variable, undoing all changes of the object's lifetime.
 */
#include "support/scoped_env.h"

#include <cstdlib>

namespace tarnwick::testing {

ScopedEnv::~ScopedEnv() {
  for (const auto& [name, value] : saved_) {
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }
}

void ScopedEnv::set(const std::string& name, const std::string& value) {
  remember(name);
  ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnv::unset(const std::string& name) {
  remember(name);
  ::unsetenv(name.c_str());
}

void ScopedEnv::prepend_path(const std::filesystem::path& dir) {
  const char* path = std::getenv("PATH");
  set("PATH", path == nullptr ? dir.string() : dir.string() + ":" + path);
}

void ScopedEnv::remember(const std::string& name) {
  // Only the first change stores a value, so restoring brings back the state before this object
  // touched the variable, not an in-between one.
  if (saved_.contains(name)) return;
  const char* value = std::getenv(name.c_str());
  saved_.emplace(name, value == nullptr ? std::nullopt : std::optional<std::string>(value));
}

}  // namespace tarnwick::testing
