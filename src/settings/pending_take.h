// The take that had not finished when the program last stopped, as left in the
// "spool" folder: one folder per take holding "text.txt" (the final text, once
// known) and audio pieces named "*.audio".
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace wisp {

struct PendingTake {
  std::filesystem::path folder;
  std::optional<std::string> text;                 // none if "text.txt" is missing or not UTF-8
  std::vector<std::filesystem::path> audio_files;  // sorted by name
};

// The take folder of "spool" with the latest last-write time (on a tie, the one
// whose name is the later take id), or none when there is no take folder.
std::optional<PendingTake> read_pending_take(const std::filesystem::path& config_folder);

// Deletes the take folder and everything in it.
Status remove_pending_take(const std::filesystem::path& take_folder);

}  // namespace wisp
