// The per-user folder where programs keep their settings: the roaming
// application data folder on Windows, $XDG_CONFIG_HOME (or ~/.config) on Linux.
#pragma once

#include <filesystem>
#include <optional>

namespace wisp {

// None when the platform cannot tell.
std::optional<std::filesystem::path> app_data_folder();

}  // namespace wisp
