#pragma once
// A real headless Chromium as the debugging peer of the Steam client tests. It is started
// through a link named "steamwebhelper" (so its command line reads like the Steam client's
// web helper) with the DevTools interface on a free port of 127.0.0.1, and shows one local
// page. It and every process it started are killed by process group when the object ends,
// and by the kernel should the test process die first.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "steam/cef_client.h"
#include "support/fake_proc.h"
#include "support/temp_dir.h"

namespace tarnwick::testing {

class HeadlessChromium {
 public:
  /// Starts Chromium showing the local file `page`. Throws when it cannot be started.
  explicit HeadlessChromium(const std::filesystem::path& page);
  ~HeadlessChromium();
  HeadlessChromium(const HeadlessChromium&) = delete;
  HeadlessChromium& operator=(const HeadlessChromium&) = delete;

  pid_t pid() const { return pid_; }
  std::uint16_t port() const { return port_; }

  /// Options that make the debugging client see this browser and no other process.
  steam::CefOptions cef_options() const;

  /// Waits until the page titled "SharedJSContext" is listed; the last discovery error and the
  /// browser's log when it is not within `limit` or the browser ended.
  std::expected<void, std::string> wait_for_shared_context(std::chrono::seconds limit) const;

  /// What the browser wrote on its standard output and error.
  std::string log() const;

 private:
  TempFolder dir_{"tarnwick-chromium-"};
  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
  FakeProc proc_;
};

}  // namespace tarnwick::testing
