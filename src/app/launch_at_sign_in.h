// Starting the program when the user signs in: the per-user Run key on Windows, an XDG
// autostart entry ("~/.config/autostart/com.wisp.dictation.desktop") on Linux. Both point at
// the running executable and add no start arguments.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "base/result.h"

namespace wisp {

class LaunchAtSignIn {
 public:
  virtual ~LaunchAtSignIn() = default;
  // Registers (true) or unregisters (false). Unregistering what is not registered succeeds.
  virtual Status set(bool enabled) = 0;
};

// The platform's registration for the running executable.
std::unique_ptr<LaunchAtSignIn> make_system_launch_at_sign_in();

// Linux: the autostart entry's path ($XDG_CONFIG_HOME, else ~/.config) and its content.
std::filesystem::path autostart_entry_path();
std::string autostart_entry_text(const std::filesystem::path& executable);

}  // namespace wisp
