// The visible state of dictation, sent to every window as the "dictation-state" event.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wisp {

inline constexpr std::string_view kDictationStateEvent = "dictation-state";

// What the overlay shows. Done is a verified paste, Typed a delivery that could not be
// confirmed (or was typed); Idle hides the overlay.
enum class DictationPhase { Idle, Recording, Transcribing, Done, Typed, Error };

// The phase's name in the event's JSON: "idle", "recording", "transcribing", "done", "typed"
// or "error".
std::string_view dictation_phase_name(DictationPhase phase);
// The phase of a name read from the event's JSON; none for any other text.
std::optional<DictationPhase> dictation_phase_named(std::string_view name);

struct DictationState {
  DictationPhase phase = DictationPhase::Idle;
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
