/*
 * Resolves a stored microphone preference against the current list: a blank one means the default,
 * others match listed names after normalize_microphone_name, and a miss falls back to the default
 * with a notice.
 */
#include "audio/microphone_choice.h"

#include <fmt/format.h>

#include "audio/microphone_name.h"
#include "base/unicode_text.h"

namespace wisp {

std::optional<std::string> trimmed_preference(const std::optional<std::string>& preference) {
  if (!preference) return std::nullopt;
  std::string trimmed = trim(*preference);
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

Result<MicrophoneChoice> choose_microphone(const std::vector<MicrophoneEntry>& devices,
                                           const std::optional<std::string>& preference) {
  const MicrophoneEntry* fallback = default_microphone(devices);
  // default_microphone() returns null only for an empty list.
  if (!fallback) return fail(std::string(kNoMicrophoneAvailable));

  const std::optional<std::string> wanted = trimmed_preference(preference);
  if (!wanted) return MicrophoneChoice{fallback->name, false, std::nullopt};

  // The returned name is the listed spelling, not the user's; each entry is normalized anew on
  // every comparison.
  const std::string normalized = normalize_microphone_name(*wanted);
  for (const MicrophoneEntry& entry : devices) {
    if (normalize_microphone_name(entry.name) == normalized) {
      return MicrophoneChoice{entry.name, false, std::nullopt};
    }
  }
  // The notice uses the trimmed preference, e.g. "USB Mic isn't connected. Using Built-in
  // Microphone."
  return MicrophoneChoice{fallback->name, true,
                          fmt::format("{} isn't connected. Using {}.", *wanted, fallback->name)};
}

}  // namespace wisp
