// Replacing a file so that a crash or a failed write never leaves it half
// written: the new content goes to "{name}.tmp" beside it, is flushed to the
// disk, and only then renamed over the target. Safe against a crash of the
// program at any point; after a crash of the whole system the file system's
// own journal decides. Each replacement syncs the disk, so it takes milliseconds:
// keep it off threads that must answer at once.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "base/result.h"

namespace wisp {

// The temporary file used for `target`: "settings.json" -> "settings.json.tmp".
std::filesystem::path temporary_file_for(const std::filesystem::path& target);

// On failure the previous target is untouched (a ".tmp" file may stay behind and
// is overwritten next time); the message is the system's description of the
// error. The new file is readable by the user alone. `before_rename`, when
// given, runs once the new content is safely on disk and before it replaces the
// target; its failure stops the replacement. The caller must keep two
// replacements of one file from running at once.
Status replace_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                               const std::function<Status()>& before_rename = {});

// A file whose content the program could not load keeps a copy beside it,
// "{name}.bad", before a save replaces it. The copy is made again for each
// replacement of a file that is still not understood; a file that loads is
// never copied. `file_loads` tells from the file's text whether it loads.
// Logs where the copy went; fails with the system's description when it
// cannot be made (the save must then not go ahead).
Status keep_unloadable_file(const std::filesystem::path& log_folder,
                            const std::filesystem::path& file,
                            const std::function<bool(std::string_view text)>& file_loads);

}  // namespace wisp
