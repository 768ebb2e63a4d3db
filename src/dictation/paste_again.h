// The paste-again worker: puts the last take's text into the focused application once more.
// When the last take never got its text (the program stopped, or the take failed, before it
// was transcribed), the take's pieces left in the spool are transcribed first.
#pragma once

#include <cstdint>

#include "dictation/app_state.h"

namespace wisp {

inline constexpr std::string_view kNoTakeToPasteMessage = "There's no take to paste again yet.";

// Starts the worker thread for the paste-again of `generation`, which holds the controller
// (phase Busy) until the worker ends it with "done", "typed", the error state, or, for
// spooled audio, the take finisher's ending.
void start_paste_again(AppState& app, std::uint64_t generation);

}  // namespace wisp
