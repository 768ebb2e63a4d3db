#include "context/classify_app.h"

#include <algorithm>
#include <string>

#include "base/unicode_text.h"

namespace wisp {
namespace {

constexpr std::string_view kVerbatimNames[] = {
    "wt",         "cmd",          "code",          "pwsh",
    "rider",      "cursor",       "devenv",        "idea64",
    "pycharm",    "webstorm",     "notepad++",     "rustrover",
    "powershell", "sublime_text", "code-insiders", "windowsterminal",
};
constexpr std::string_view kCasualParts[] = {"slack",    "discord",   "teams", "whatsapp",
                                             "telegram", "messenger", "signal"};
constexpr std::string_view kFormalParts[] = {"winword", "outlook", "powerpnt", "onenote"};
constexpr std::string_view kBrowsers[] = {"brave", "firefox", "chrome", "msedge"};
constexpr std::string_view kWebMailTitleParts[] = {"gmail", "outlook"};

template <std::size_t N>
bool is_one_of(std::string_view name, const std::string_view (&names)[N]) {
  return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

template <std::size_t N>
bool contains_any(std::string_view text, const std::string_view (&parts)[N]) {
  return std::any_of(std::begin(parts), std::end(parts),
                     [&](std::string_view part) { return text.find(part) != text.npos; });
}

}  // namespace

AppClass classify_app(std::string_view process_name, std::string_view window_title) {
  if (is_one_of(process_name, kVerbatimNames)) return AppClass::Verbatim;
  if (contains_any(process_name, kCasualParts)) return AppClass::Casual;
  if (contains_any(process_name, kFormalParts)) return AppClass::Formal;
  if (is_one_of(process_name, kBrowsers) &&
      contains_any(ascii_lower(window_title), kWebMailTitleParts)) {
    return AppClass::Formal;
  }
  return AppClass::Plain;
}

}  // namespace wisp
