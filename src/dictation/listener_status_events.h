// Connects the keyboard listener's status to the windows: every change is sent as the
// "listener-status" event. Start-up calls it before the listener thread starts, so that no
// change is missed.
#pragma once

#include "dictation/app_state.h"

namespace wisp {

void publish_listener_status(AppState& app);

}  // namespace wisp
