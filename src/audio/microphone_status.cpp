/*
 * Builds the settings window's microphone status by listing the devices and running the microphone
 * choice on the trimmed preference, and turns statuses and device lists into JSON with a fixed key
 * order. A listing failure leaves the devices empty, with the fixed "couldn't list microphones"
 * text as the message. A choice failure keeps the devices but puts the choice's error in the
 * message and leaves no active name.
 */
#include "audio/microphone_status.h"

#include <fmt/format.h>

#include "audio/microphone_choice.h"

namespace wisp {
namespace {

// Absent text becomes JSON null rather than a missing key, so the status object always carries
// every key.
nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

MicrophoneStatus microphone_status(AudioBackend& backend,
                                   const std::optional<std::string>& preference) {
  MicrophoneStatus status;
  status.preference = trimmed_preference(preference);

  auto devices = list_microphones(backend);
  if (!devices) {
    status.message = std::string(kCouldNotListMicrophones);
    return status;
  }
  status.devices = std::move(*devices);

  auto choice = choose_microphone(status.devices, status.preference);
  if (!choice) {
    status.message = choice.error();
    return status;
  }
  status.active_name = choice->name;
  status.using_fallback = choice->fallback;
  // The choice's notice wins. Otherwise a set preference shows just the name, and no preference
  // shows, for example, "USB Mic · system default".
  if (choice->notice) {
    status.message = choice->notice;
  } else if (status.preference) {
    status.message = choice->name;
  } else {
    status.message = fmt::format("{} · system default", choice->name);
  }
  return status;
}

nlohmann::ordered_json microphone_entry_json(const MicrophoneEntry& entry) {
  nlohmann::ordered_json json;
  json["name"] = entry.name;
  json["isDefault"] = entry.is_default;
  return json;
}

nlohmann::ordered_json microphone_list_json(const std::vector<MicrophoneEntry>& devices) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const MicrophoneEntry& entry : devices) list.push_back(microphone_entry_json(entry));
  return list;
}

nlohmann::ordered_json microphone_status_json(const MicrophoneStatus& status) {
  nlohmann::ordered_json json;
  json["preference"] = optional_text(status.preference);
  json["activeName"] = optional_text(status.active_name);
  json["usingFallback"] = status.using_fallback;
  json["message"] = optional_text(status.message);
  json["devices"] = microphone_list_json(status.devices);
  return json;
}

Result<nlohmann::ordered_json> list_microphones_json(AudioBackend& backend) {
  auto devices = list_microphones(backend);
  if (!devices) return fail(std::string(kCouldNotListMicrophones));
  return microphone_list_json(*devices);
}

}  // namespace wisp
