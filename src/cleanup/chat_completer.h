// The one chat call the cleanup pass and the text translation make. The take pipeline
// passes the real service call; tests pass a scripted one.
#pragma once

#include <functional>

#include "transcribe/service_types.h"

namespace wisp {

// Blocks until the call has an outcome. Called from the thread that runs the cleanup or the
// translation; never called concurrently by one cleanup.
using ChatCompleter = std::function<ChatOutcome(const ChatRequest&)>;

}  // namespace wisp
