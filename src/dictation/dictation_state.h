// The visible state of dictation, sent to every window as the "dictation-state" event.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wisp {

inline constexpr std::string_view kDictationStateEvent = "dictation-state";

struct DictationState {
  // "idle", "recording", "transcribing", "done", "typed" or "error".
  std::string phase;
  std::optional<std::string> message;
  std::uint64_t elapsed_ms = 0;  // recording time, or held time
  float level = 0.0f;            // 0 to 1; null in JSON when not finite
  std::optional<std::string> engine;
};

// {"phase":…,"message":…,"elapsedMs":…,"level":…,"engine":…}, keys in that order, absent
// values as null.
std::string dictation_state_json(const DictationState& state);

// A meter value as shown: times 4.5, clamped to 0..1; 0 when not finite.
float shown_level(float meter);

}  // namespace wisp
