/*
 * Maps the offline model setting to its label and model file name, and builds download addresses
 * from environment overrides or build defaults.
 */
#include "offline/on_device_models.h"

#include <utility>

#include "http/addresses.h"
#include "settings/field_rules.h"

namespace wisp {

OnDeviceModel on_device_model(std::string_view offline_model_setting) {
  std::string value = normalize_on_device_model(offline_model_setting);
  // Only "off" has no model file; any other normalized value, e.g. "base.en", gives "whisper.cpp
  // base.en" and "ggml-base.en.bin".
  if (value == "off") return {std::move(value), "Off", std::nullopt};
  std::string label = "whisper.cpp " + value;
  std::string model_file = "ggml-" + value + ".bin";
  return {std::move(value), std::move(label), std::move(model_file)};
}

std::string whisper_archive_url() {
  return address_setting(kArchiveVariable, WISP_DEFAULT_WHISPER_ARCHIVE_URL);
}

std::string model_base_url() {
  return without_trailing_slashes(address_setting(kModelBaseVariable, WISP_DEFAULT_MODEL_BASE_URL));
}

std::string model_url(std::string_view file_name) {
  return model_base_url().append("/").append(file_name);
}

}  // namespace wisp
