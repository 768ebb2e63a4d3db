/*
 * Builds the shown microphone list from a backend: names become display names, entries sharing one
 * merge, and exactly one entry is the default whenever the list is not empty.
 */
#include "audio/microphone_list.h"

#include <algorithm>
#include <optional>

#include "base/unicode_text.h"

namespace wisp {

std::string microphone_display_name(const std::optional<std::string>& listed) {
  if (!listed) return std::string(kUnreadableMicrophoneName);
  if (is_valid_utf8(*listed)) return *listed;
  return encode_utf8(decode_utf8(*listed));
}

Result<std::vector<MicrophoneEntry>> list_microphones(AudioBackend& backend) {
  // Read before the list; having no default is not an error.
  std::optional<std::string> default_name = backend.default_input_name();
  // Converted the same way as listed names so the two compare equal.
  if (default_name) default_name = microphone_display_name(default_name);
  auto names = backend.input_device_names();
  if (!names) return fail(names.error());

  std::vector<MicrophoneEntry> devices;
  for (const std::optional<std::string>& listed : *names) {
    MicrophoneEntry entry{microphone_display_name(listed), false};
    entry.is_default = default_name && *default_name == entry.name;
    const auto same = std::find_if(devices.begin(), devices.end(),
                                   [&](const MicrophoneEntry& e) { return e.name == entry.name; });
    // Same-named devices become one entry at the first one's place, default if either was.
    if (same != devices.end()) {
      same->is_default = same->is_default || entry.is_default;
      continue;
    }
    devices.push_back(std::move(entry));
  }
  const bool any_default =
      std::any_of(devices.begin(), devices.end(), [](const auto& e) { return e.is_default; });
  // When no listed name matched the default, or there was none, the first device stands in.
  if (!devices.empty() && !any_default) devices.front().is_default = true;
  return devices;
}

const MicrophoneEntry* default_microphone(const std::vector<MicrophoneEntry>& devices) {
  for (const MicrophoneEntry& entry : devices) {
    if (entry.is_default) return &entry;
  }
  // Covers lists built elsewhere without any default mark.
  return devices.empty() ? nullptr : &devices.front();
}

}  // namespace wisp
