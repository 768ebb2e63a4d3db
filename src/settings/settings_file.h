// The settings file "settings.json" in the configuration folder.
#pragma once

#include <filesystem>

#include "base/result.h"
#include "settings/settings.h"

namespace wisp {

// Loads "settings.json" of the folder; see load_settings_file.
Settings load_settings(const std::filesystem::path& folder);

// Loads one settings file and sanitises it. A missing or unreadable file gives the
// defaults; a file that cannot be read as settings is logged to `log_folder` as
// "settings file ignored: {}" and gives the defaults. The file is not rewritten.
Settings load_settings_file(const std::filesystem::path& log_folder,
                            const std::filesystem::path& file);

// Validates, then replaces "settings.json" (pretty-printed) through its temporary
// file. A "settings.json" that does not load is first copied to
// "settings.json.bad" (logged), so the defaults never silently replace it. Returns the validation message unchanged, "couldn't create the config
// folder: {}" or "couldn't save settings: {}". Saves from any threads are
// serialised by one process-wide lock.
Status save_settings(const std::filesystem::path& folder, const Settings& settings);

}  // namespace wisp
