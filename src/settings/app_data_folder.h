// The per-user folder where programs keep their settings: the roaming
// application data folder on Windows, $XDG_CONFIG_HOME (or ~/.config) on Linux.
#pragma once

#include <filesystem>
#include <optional>

namespace wisp {

// None when the platform cannot tell.
std::optional<std::filesystem::path> app_data_folder();

// MURMURA_CONFIG_DIR when it is set and not empty. On Windows it is read as
// wide text, so a folder name outside the ANSI code page survives.
std::optional<std::filesystem::path> config_folder_override();

}  // namespace wisp
