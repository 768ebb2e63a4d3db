/*
 * The Linux versions take the settings folder from XDG_CONFIG_HOME when it is absolute, else from
 * HOME joined with ".config". The override comes from MURMURA_CONFIG_DIR.
 */
#include <cstdlib>
#include <string_view>

#include "settings/app_data_folder.h"

namespace wisp {

std::optional<std::filesystem::path> app_data_folder() {
  // Relative values are invalid by the XDG rules and are ignored.
  const char* config_home = std::getenv("XDG_CONFIG_HOME");
  if (config_home && std::filesystem::path(config_home).is_absolute()) return config_home;
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset, so it never yields a relative ".config".
  if (home && *home) return std::filesystem::path(home) / ".config";
  return std::nullopt;
}

std::optional<std::filesystem::path> config_folder_override() {
  const char* folder = std::getenv("MURMURA_CONFIG_DIR");
  // An empty variable counts as unset.
  if (folder && *folder) return std::filesystem::path(folder);
  return std::nullopt;
}

}  // namespace wisp
