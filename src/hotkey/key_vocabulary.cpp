/*
 * Defines which key names a hotkey may use and how each is shown. One table of fifteen named keys
 * serves both is_named_key and key_display_name. Function keys are parsed rather than listed.
 */
#include "hotkey/key_vocabulary.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/unicode_text.h"

namespace wisp {
namespace {

// Pairs of stored lower-case name and display text; the stored names match those key_token_for_vk
// produces.
constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kNamedKeys = {{
    {"space", "Space"},
    {"tab", "Tab"},
    {"enter", "Enter"},
    {"backspace", "Backspace"},
    {"delete", "Delete"},
    {"insert", "Insert"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "Page Up"},
    {"pagedown", "Page Down"},
    {"left", "Left"},
    {"right", "Right"},
    {"up", "Up"},
    {"down", "Down"},
    {"esc", "Esc"},
}};

bool all_digits(std::string_view text) {
  // Empty text counts as not all digits.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return is_ascii_digit(static_cast<unsigned char>(c));
  });
}

}  // namespace

bool is_named_key(std::string_view name) {
  return std::any_of(kNamedKeys.begin(), kNamedKeys.end(),
                     [&](const auto& named) { return named.first == name; });
}

std::optional<int> function_key_number(std::string_view name) {
  // Two or three characters only, so "f" and "f123" are rejected before any digit is read.
  if (name.size() < 2 || name.size() > 3 || name[0] != 'f') return std::nullopt;
  const std::string_view digits = name.substr(1);
  // No leading zero: "f01" is not a name the listener ever produces.
  if (!all_digits(digits) || digits[0] == '0') return std::nullopt;
  // Two digits are combined by hand: "f12" gives 1 * 10 + 2 = 12, while "f13" gives 13 and is
  // rejected below.
  const int number =
      digits.size() == 1 ? digits[0] - '0' : (digits[0] - '0') * 10 + digits[1] - '0';
  if (number > 12) return std::nullopt;
  return number;
}

bool is_trigger_key_name(std::string_view name) {
  // One-character names must be a lower-case ASCII letter or a digit, so "V" is rejected here.
  if (name.size() == 1) {
    const char c = name[0];
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  }
  return is_named_key(name) || function_key_number(name).has_value();
}

std::string key_display_name(std::string_view name) {
  // A name of one Unicode scalar is upper-cased: "v" shows as "V".
  if (count_scalars(name) == 1) return ascii_upper(name);
  for (const auto& [key, shown] : kNamedKeys) {
    if (key == name) return std::string(shown);
  }
  // Unlike function_key_number this accepts any digits, so "f13" shows as "F13" and "f01" as
  // "F01".
  if (name.size() > 1 && name[0] == 'f' && all_digits(name.substr(1))) {
    return "F" + std::string(name.substr(1));
  }
  return std::string(name);
}

}  // namespace wisp
