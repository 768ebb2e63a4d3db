// The history file "history.json": a JSON array of entries, newest first.
#pragma once

#include <filesystem>
#include <vector>

#include "base/result.h"
#include "settings/history_entry.h"

namespace wisp {

// The entries of "history.json". A missing or unreadable file, or one that is not
// a JSON array, gives an empty list; an entry that cannot be read (a missing key,
// a wrong type) is skipped so that one damaged entry does not cost the others.
std::vector<HistoryEntry> load_history(const std::filesystem::path& folder);

// Replaces "history.json" (pretty-printed; "[]" for no entries) through its
// temporary file. A "history.json" that does not load, or has an entry that
// cannot be read, is first copied to "history.json.bad" (logged). Fails with "couldn't create the config folder: {}" or
// "couldn't save history: {}". The caller keeps two saves from running at once
// (HistoryList holds its mutex across the save).
Status save_history(const std::filesystem::path& folder, const std::vector<HistoryEntry>& entries);

}  // namespace wisp
