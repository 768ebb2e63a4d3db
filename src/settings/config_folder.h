// Where everything the program keeps on disk lives, and the one-time copy of the
// earlier installation's files.
#pragma once

#include <filesystem>

namespace wisp {

inline constexpr const char* kAppIdentifier = "com.wisp.dictation";
inline constexpr const char* kOldAppIdentifier = "com.murmura.dictation";

// MURMURA_CONFIG_DIR when set and not empty; else the per-user application data
// folder joined with "com.wisp.dictation"; else the temporary folder joined with
// "murmura". The folder is created; a failure is written to standard error
// ("config directory: {}") and the path is returned all the same.
std::filesystem::path resolve_config_folder();

// When the folder has no "settings.json", copies "settings.json" and
// "history.json" from the sibling folder "com.murmura.dictation" (each only if
// the new folder lacks it). Returns whether anything was copied, and then logs
// "copied settings from com.murmura.dictation". Never fails.
bool migrate_old_folder(const std::filesystem::path& folder);

}  // namespace wisp
