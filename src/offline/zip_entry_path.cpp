#include "offline/zip_entry_path.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/path_text.h"
#include "base/unicode_text.h"

namespace wisp {
namespace {

bool only_dots_and_spaces(std::string_view component) {
  return component.find_first_not_of(". ") == std::string_view::npos;
}

// Windows opens a device, not a file, for these names in any folder, with any extension
// and any letter case ("nul.txt", "Com1 .dll").
bool names_windows_device(std::string_view component) {
  std::string base = ascii_lower(component.substr(0, component.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  static constexpr std::array<std::string_view, 6> kDevices = {"con",  "prn",   "aux",
                                                               "nul",  "conin$", "conout$"};
  if (std::find(kDevices.begin(), kDevices.end(), base) != kDevices.end()) return true;
  if (!base.starts_with("com") && !base.starts_with("lpt")) return false;
  const std::string_view number = std::string_view(base).substr(3);
  // A digit, or superscript one, two or three (U+00B9, U+00B2, U+00B3).
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') ||
         number == "\xC2\xB9" || number == "\xC2\xB2" || number == "\xC2\xB3";
}

// Characters Windows refuses in file names (':' is refused earlier, with the separators).
bool has_reserved_character(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || std::string_view("<>\"|?*").find(c) !=
                                                       std::string_view::npos;
  });
}

}  // namespace

std::optional<std::filesystem::path> zip_entry_path(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name.front() == '/' || name.front() == '\\') return std::nullopt;
  if (name.find(':') != std::string_view::npos) return std::nullopt;
  if (has_reserved_character(name)) return std::nullopt;

  std::filesystem::path relative;
  while (!name.empty()) {
    const std::size_t end = name.find_first_of("/\\");
    const std::string_view component = name.substr(0, end);
    name = end == std::string_view::npos ? std::string_view() : name.substr(end + 1);
    if (component.empty() || component == ".") continue;
    if (only_dots_and_spaces(component) || names_windows_device(component)) return std::nullopt;
    const std::optional<std::filesystem::path> part = path_from_utf8(component);
    if (!part) return std::nullopt;
    relative /= *part;
  }
  return relative;
}

}  // namespace wisp
