// The last step of a take: the final text goes to the spool, to paste-again, into the focused
// application and into the history, and the take ends through the controller.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "pipeline/take_jobs.h"
#include "pipeline/take_report.h"

namespace wisp {

// "Couldn't insert the text ({}). …", with the insertion's error in the placeholder.
std::string insert_failed_message(std::string_view error);

// "spool/{take id}" in the configuration folder.
std::filesystem::path take_spool_folder(const std::filesystem::path& config_folder,
                                        std::string_view take_id);

// Keeps `text` as the take's result without inserting it: the spool's "text.txt" (failures
// ignored) and the last take, which paste-again pastes.
void keep_take_text(const TakeJob& job, const std::string& text);

// Delivers `report.text` (not blank) for the take of `job`: writes the spool's "text.txt"
// (failures ignored) and the last take, inserts the text (timing paste and release), then
// logs the timings line, appends the history entry, resets the take and ends it with "done"
// or "typed" (settling to idle 1.6 s later) or, when the insertion fails or throws, with the
// error state. Waits for any other insertion first; inserts nothing once shutdown began. A
// verified paste removes the take's spool folder; any other end keeps it for
// paste-again and recovery. Blocks for the insertion; holds no lock across it.
void deliver_take(const TakeJob& job, TakeReport& report);

}  // namespace wisp
