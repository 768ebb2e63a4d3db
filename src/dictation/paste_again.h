// The paste-again worker: puts the last take's text into the focused application once more.
#pragma once

#include <string>

#include "dictation/app_state.h"

namespace wisp {

// Starts the worker thread with the text; it ends with "done", "typed" or the error state.
void start_paste_again(AppState& app, std::string text);

}  // namespace wisp
