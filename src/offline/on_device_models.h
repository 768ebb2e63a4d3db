// The on-device models and where their files come from. Each address has a build-time
// default (CMake cache variables WISP_DEFAULT_WHISPER_ARCHIVE_URL, WISP_DEFAULT_MODEL_BASE_URL)
// and a run-time override by environment variable, read on every call:
//   WISP_WHISPER_ARCHIVE_URL  the full address of the whisper.cpp archive
//   WISP_MODEL_BASE_URL       the folder address that model file names are appended to
// Downloads are checked like every other request (check_address in http/addresses.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace wisp {

// One on-device model choice, from the offline model setting.
struct OnDeviceModel {
  std::string value;                      // "base.en", "small.en" or "off"
  std::string label;                      // shown in messages: "whisper.cpp base.en", ..., "Off"
  std::optional<std::string> model_file;  // "ggml-base.en.bin", ...; none for "off"
};

// The model that the setting means, after normalize_on_device_model.
OnDeviceModel on_device_model(std::string_view offline_model_setting);

inline constexpr std::string_view kArchiveVariable = "WISP_WHISPER_ARCHIVE_URL";
inline constexpr std::string_view kModelBaseVariable = "WISP_MODEL_BASE_URL";

std::string whisper_archive_url();
// The model folder's address, without a trailing slash.
std::string model_base_url();
// model_base_url() + "/" + file name.
std::string model_url(std::string_view file_name);

}  // namespace wisp
