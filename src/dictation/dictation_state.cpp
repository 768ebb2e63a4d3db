/*
 * Converts the visible dictation state for the windows: phase names in both directions, the JSON
 * text of each state and the overlay's meter scaling. dictation_phase_named searches kPhases
 * through dictation_phase_name, so the two directions agree only while kPhases lists every phase.
 */
#include "dictation/dictation_state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "base/json_fields.h"

namespace wisp {

namespace {

// The level as the shortest decimal that reads back as the same float, so that 0.3f is
// written 0.3 and not 0.30000001192092896.
nlohmann::ordered_json level_json(float level) {
  // NaN or infinity becomes JSON null, because JSON has no such numbers.
  if (!std::isfinite(level)) return nullptr;
  char digits[32];
  // to_chars without a precision writes the shortest digits that read back as the same float, and
  // 32 characters leave room for any float.
  const auto end = std::to_chars(digits, digits + sizeof digits, level).ptr;
  *end = '\0';
  // Reading those digits as a double gives the double nearest 0.3, which the JSON writer prints as
  // 0.3.
  return std::strtod(digits, nullptr);
}

// dictation_phase_named finds only the phases listed here.
constexpr DictationPhase kPhases[] = {DictationPhase::Idle,         DictationPhase::Recording,
                                      DictationPhase::Transcribing, DictationPhase::Done,
                                      DictationPhase::Typed,        DictationPhase::Error};

}  // namespace

std::string_view dictation_phase_name(DictationPhase phase) {
  switch (phase) {
    case DictationPhase::Idle:
      return "idle";
    case DictationPhase::Recording:
      return "recording";
    case DictationPhase::Transcribing:
      return "transcribing";
    case DictationPhase::Done:
      return "done";
    case DictationPhase::Typed:
      return "typed";
    case DictationPhase::Error:
      return "error";
  }
  // Reached only for a value outside the enumerators, which then reads as idle.
  return "idle";
}

std::optional<DictationPhase> dictation_phase_named(std::string_view name) {
  for (const DictationPhase phase : kPhases) {
    if (dictation_phase_name(phase) == name) return phase;
  }
  return std::nullopt;
}

std::string dictation_state_json(const DictationState& state) {
  nlohmann::ordered_json json;
  json["phase"] = dictation_phase_name(state.phase);
  json["message"] = optional_string_json(state.message);
  json["elapsedMs"] = state.elapsed_ms;
  json["level"] = level_json(state.level);
  json["engine"] = optional_string_json(state.engine);
  // The replace handler turns invalid UTF-8 in message or engine into replacement characters
  // instead of throwing.
  return json.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

float shown_level(float meter) {
  if (!std::isfinite(meter)) return 0.0f;
  // Example: a meter of 0.1 shows 0.45, anything from about 0.222 up shows 1, and a negative meter
  // shows 0.
  return std::clamp(meter * 4.5f, 0.0f, 1.0f);
}

}  // namespace wisp
