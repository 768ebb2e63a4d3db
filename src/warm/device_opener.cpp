/*
 * Opens the warm stream's microphone. It lists the devices, orders the candidates as the wanted
 * device, then the system default, then every listed device, and opens each in turn until one
 * builds and starts a stream. open_microphone finds the backend's own name for a device by
 * normalized comparison and checks its default input format before it asks the callback factory
 * for the stream's callbacks. describe_open_device then turns the opened name into the status line
 * and the fallback flag.
 */
#include "warm/device_opener.h"

#include <algorithm>

#include <fmt/format.h>

#include "audio/microphone_choice.h"
#include "audio/microphone_name.h"
#include "base/unicode_text.h"
#include "warm/sample_conversion.h"

namespace wisp {

// Example: with devices [A, B, C] and B the default, a preference matching C gives [C, B, A], and
// no preference gives [B, A, C]. The find in add drops repeated names.
std::vector<std::string> microphone_candidates(const std::vector<MicrophoneEntry>& devices,
                                               const std::optional<std::string>& preference) {
  std::vector<std::string> candidates;
  const auto add = [&](const std::string& name) {
    if (std::find(candidates.begin(), candidates.end(), name) == candidates.end()) {
      candidates.push_back(name);
    }
  };
  // Only the first entry whose normalized name matches is taken. A preference listed nowhere adds
  // nothing, so the default leads.
  if (const std::optional<std::string> wanted = trimmed_preference(preference)) {
    const std::string normalized = normalize_microphone_name(*wanted);
    for (const MicrophoneEntry& entry : devices) {
      if (normalize_microphone_name(entry.name) == normalized) {
        add(entry.name);
        break;
      }
    }
  }
  if (const MicrophoneEntry* fallback = default_microphone(devices)) add(fallback->name);
  for (const MicrophoneEntry& entry : devices) add(entry.name);
  return candidates;
}

Result<OpenedMicrophone> open_microphone(AudioBackend& backend, const std::string& name,
                                         const StreamCallbacksFactory& callbacks) {
  // The library wants the name exactly as it lists it.
  std::optional<std::string> listed;
  // If the listing fails, `listed` stays empty and the attempt fails as a disappeared microphone.
  if (auto names = backend.input_device_names()) {
    const std::string normalized = normalize_microphone_name(name);
    for (const std::optional<std::string>& candidate : *names) {
      // Unnamed entries are skipped. The display form is normalized, so it matches the names that
      // list_microphones produced.
      if (candidate &&
          normalize_microphone_name(microphone_display_name(candidate)) == normalized) {
        listed = candidate;
        break;
      }
    }
  }
  if (!listed) return fail(fmt::format("microphone \"{}\" disappeared", name));

  auto format = backend.default_input_format(*listed);
  if (!format) return fail(fmt::format("{} has no default input format: {}", name, format.error()));
  if (!is_supported_sample_format(format->format)) {
    return fail(fmt::format("This microphone uses an unsupported sample format ({}).",
                            format->format_name));
  }

  // The factory is called only once the format is accepted, even if the build below then fails.
  auto [on_samples, on_error] = callbacks(*format);
  auto stream =
      backend.build_input_stream(*listed, *format, std::move(on_samples), std::move(on_error));
  if (!stream) return fail(fmt::format("couldn't open the microphone ({})", stream.error()));
  if (Status started = (*stream)->start(); !started) {
    return fail(fmt::format("couldn't start {}: {}", name, started.error()));
  }
  // `devices` stays empty here and is filled by open_first_candidate.
  return OpenedMicrophone{std::move(*stream), name, *format, {}};
}

Result<OpenedMicrophone> open_first_candidate(AudioBackend& backend,
                                              const std::optional<std::string>& preference,
                                              const StreamCallbacksFactory& callbacks) {
  auto devices = list_microphones(backend);
  if (!devices) return fail(devices.error());
  if (devices->empty()) return fail(std::string(kNoMicrophoneListed));

  std::vector<std::string> failures;
  for (const std::string& candidate : microphone_candidates(*devices, preference)) {
    auto opened = open_microphone(backend, candidate, callbacks);
    if (opened) {
      opened->devices = std::move(*devices);
      return opened;
    }
    // Every failure is kept. Two give "Couldn't open a microphone. A: … B: …".
    failures.push_back(fmt::format("{}: {}", candidate, opened.error()));
  }
  return fail(fmt::format("Couldn't open a microphone. {}", join(failures, " ")));
}

std::string take_error_for_failed_open(const std::string& attempt_error) {
  if (attempt_error == kNoMicrophoneListed) return std::string(kNoMicrophoneAvailable);
  return attempt_error;
}

OpenDeviceDescription describe_open_device(const std::vector<MicrophoneEntry>& devices,
                                           const std::optional<std::string>& preference,
                                           const std::string& opened) {
  if (const std::optional<std::string> wanted = trimmed_preference(preference)) {
    // A preference makes the wanted device the measure, and the system default is not mentioned.
    if (same_microphone_name(opened, *wanted)) return {false, opened};
    return {true, fmt::format("Using {}. {} isn't available.", opened, *wanted)};
  }
  const MicrophoneEntry* system_default = default_microphone(devices);
  // Exact name equality here, not same_microphone_name.
  if (system_default && system_default->name == opened) {
    return {false, fmt::format("{} · system default", opened)};
  }
  return {true, fmt::format("Using {}. The system default didn't open.", opened)};
}

}  // namespace wisp
