// The messages the rest of the program sends to the capture stream's command thread. The
// sending end lives in AppState; the stream serves one message at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/channel.h"
#include "base/one_shot.h"
#include "base/result.h"
#include "warm/capture_handle.h"
#include "warm/captured_audio.h"

namespace wisp {

// The preferred microphone changed (none: the system default).
struct SetMicrophone {
  std::optional<std::string> name;
};

// Start a take. The reply is the take's handle or an error text; when the controller has
// stopped waiting, the send fails and the stream stops that take at once.
struct Arm {
  std::optional<std::string> name;
  std::shared_ptr<OneShot<Result<CaptureHandle>>> reply;
};

// End the take `take_id`. The reply is the audio not yet cut into pieces, or an error text.
struct Stop {
  std::uint64_t take_id = 0;
  std::shared_ptr<OneShot<Result<CapturedAudio>>> reply;
};

using WarmCommand = std::variant<SetMicrophone, Arm, Stop>;
using WarmChannel = Channel<WarmCommand>;

}  // namespace wisp
