/*
 * Builds the shared AppState and tears it down by stopping and joining its thread set before the
 * members those threads use are destroyed.
 */
#include "dictation/app_state.h"

#include <utility>

#include <fmt/format.h>

#include "log/log.h"

namespace wisp {

AppState::AppState(std::filesystem::path config_folder, Settings settings,
                   std::vector<HistoryEntry> history, std::shared_ptr<WarmChannel> capture,
                   std::shared_ptr<Meter> meter, DictationNeighbours neighbours)
    : config_folder(std::move(config_folder)),
      capture(std::move(capture)),
      meter(std::move(meter)),
      neighbours(std::move(neighbours)),
      settings(std::move(settings)),
      history(std::move(history)),
      threads(this->neighbours.clock, [this](std::string_view name, std::string_view what) {
        // A thread's failure is written to the log in the config folder as "<name> failed:
        // <what>".
        log_error(this->config_folder, fmt::format("{} failed: {}", name, what));
      }) {}

AppState::~AppState() { threads.stop_and_join(); }

}  // namespace wisp
