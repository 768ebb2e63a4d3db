// The take finisher, run on a thread of its own after the release: it collects the pieces,
// runs the text stage, learns dictionary terms, and delivers the final text to the spool, to
// paste-again, into the focused application and into the history; the take ends through the
// controller.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "pipeline/chunk_worker.h"
#include "pipeline/take_report.h"
#include "settings/settings.h"

namespace wisp {

class AppState;

struct TakeJob {
  AppState* app = nullptr;
  std::vector<ChunkSlot> slots;  // in index order
  Settings settings;             // the take's own copy
  std::string take_id;
  std::uint64_t generation = 0;
  // Timings and flags from the controller.
  bool first_sample_measured = false;
  std::uint64_t first_sample_ms = 0;
  Instant released_at{};
  std::uint64_t held_ms = 0;  // computed at stop
  std::uint64_t open_wait_ms = 0;
  std::uint64_t stop_ms = 0;
  std::uint64_t held_at_release_ms = 0;  // recorded at the release; used when not 0
  std::uint64_t keydown_overlay_ms = 0;
  bool short_tap = false;
  // The last slot's piece was cut at the release, so its key read came after it.
  bool last_piece_cut_at_release = false;
  // The capture stream failed to stop: the pieces cut so far are kept (spool, last take),
  // nothing is inserted, and the take ends with this error.
  std::optional<std::string> stop_error = {};
};

// The take finisher: collects the pieces, runs the text stage, learns dictionary terms,
// delivers the text, records the history and ends the take through the controller. Blocks
// its thread until the take's final state.
void run_take(TakeJob job);

// Appends the terms pick_dictionary_terms finds in `text` to the dictionary of the app's
// settings and saves the settings, all under the settings lock so the file and the memory
// never disagree. A failed save takes the words out again and is logged as "dictionary save:
// {}"; a good one logs "dictionary +{}" per word. Never fails towards the caller.
void learn_dictionary_terms(AppState& app, std::string_view text);

// "Couldn't insert the text ({}). …", with the insertion's error in the placeholder.
std::string insert_failed_message(std::string_view error);

// "spool/{take id}" in the configuration folder.
std::filesystem::path take_spool_folder(const std::filesystem::path& config_folder,
                                        std::string_view take_id);

// Keeps `text` as the take's result without inserting it: the spool's "text.txt" (failures
// ignored) and the last take, which paste-again pastes.
void keep_take_text(const TakeJob& job, const std::string& text);

// Delivers `report.text` (not blank) for the take of `job`: keeps it as the last take, writes
// the spool's "text.txt" (failures ignored) while it inserts the text (timing paste and release), then
// logs the timings line, appends the history entry, resets the take and ends it with "done"
// or "typed" (settling to idle kSettleAfterInsert later) or, when the insertion fails or
// throws, with the error state. Waits for any other insertion first; inserts nothing once
// shutdown began. A verified paste removes the take's spool folder; any other end keeps it
// for paste-again and recovery. Blocks for the insertion; holds no lock across it.
void deliver_take(const TakeJob& job, TakeReport& report);

}  // namespace wisp
