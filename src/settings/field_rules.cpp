/*
 * Normalizes two settings. A language is accepted as a request code only if it has two or three
 * ASCII letters after trimming and lower-casing. The on-device model's aliases collapse to
 * "small.en" or "off".
 */
#include "settings/field_rules.h"

#include <algorithm>

#include "base/unicode_text.h"

namespace wisp {

std::optional<std::string> language_request_code(std::string_view language_setting) {
  std::string code = ascii_lower(trim(language_setting));
  if (code.size() < 2 || code.size() > 3) return std::nullopt;
  if (!std::all_of(code.begin(), code.end(), [](char c) { return c >= 'a' && c <= 'z'; })) {
    return std::nullopt;
  }
  return code;
}

std::string normalize_on_device_model(std::string_view offline_model) {
  const std::string value = ascii_lower(trim(offline_model));
  if (value == "small.en" || value == "small" || value == "ggml-small.en") return "small.en";
  if (value == "off" || value == "none" || value == "groq") return "off";
  // Any other value, including an empty one, falls back to "base.en".
  return "base.en";
}

}  // namespace wisp
