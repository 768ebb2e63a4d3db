/*
 * Sorts a program by its lower-cased process name in a fixed order: exact names and prefixes for
 * verbatim, then substrings for casual and formal. The window title is read only when the name is
 * an exact browser name. The tables are compile-time arrays searched one entry at a time.
 */
#include "context/classify_app.h"

#include <algorithm>
#include <string>

#include "base/unicode_text.h"

namespace wisp {
namespace {

// Compared whole, so "code" matches only a process named exactly "code", not "vscode".
constexpr std::string_view kVerbatimNames[] = {
    "wt",         "cmd",          "code",          "pwsh",
    "rider",      "cursor",       "devenv",        "idea64",
    "pycharm",    "webstorm",     "notepad++",     "rustrover",
    "powershell", "sublime_text", "code-insiders", "windowsterminal",
};
// The same kinds of program under the names their executables have on Linux (the name of the
// process that owns the window: gnome-terminal's windows belong to gnome-terminal-server,
// gvim runs as vim.gtk3).
constexpr std::string_view kLinuxVerbatimNames[] = {
    "gnome-terminal", "gnome-terminal-server", "konsole",       "xterm",
    "uxterm",         "alacritty",             "kitty",         "xfce4-terminal",
    "mate-terminal",  "lxterminal",            "qterminal",     "terminator",
    "tilix",          "urxvt",                 "rxvt-unicode",  "wezterm-gui",
    "foot",           "emacs",                 "emacs-gtk",     "emacs-nox",
    "emacs-lucid",    "gvim",                  "vim.gtk3",      "vim.gtk",
    "nvim-qt",        "kate",                  "geany",         "codium",
    "code-oss",
};
// Versioned Emacs binaries ("emacs-29.1") are editors too.
constexpr std::string_view kVerbatimPrefixes[] = {"emacs-"};
// Matched as substrings, so "msteams" counts as casual through "teams".
constexpr std::string_view kCasualParts[] = {"slack",    "discord",   "teams", "whatsapp",
                                             "telegram", "messenger", "signal"};
// Tested after the casual parts, so a name containing both a casual and a formal part is casual.
constexpr std::string_view kFormalParts[] = {"winword",     "outlook",  "powerpnt",
                                             "onenote",     "thunderbird", "evolution",
                                             "libreoffice", "soffice"};
// Exact names; only these let the window title make a program formal.
constexpr std::string_view kBrowsers[] = {
    "brave",    "firefox",          "chrome",        "msedge",
    "chromium", "chromium-browser", "google-chrome", "google-chrome-stable",
    "firefox-esr", "brave-browser", "microsoft-edge",
};
// Searched in the lower-cased title, so a title such as "Inbox - Gmail" matches "gmail".
constexpr std::string_view kWebMailTitleParts[] = {"gmail", "outlook"};

// N comes from the array's type, so the tables need no separate length constants.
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

// For example, "/usr/bin/Konsole" gives "konsole"; a path that ends in a separator gives an empty
// name.
std::string process_name_from_path(std::string_view path) {
  const std::size_t separator = path.find_last_of("\\/");
  if (separator != std::string_view::npos) path.remove_prefix(separator + 1);
  std::string name = ascii_lower(path);
  constexpr std::string_view kExtension = ".exe";
  while (std::string_view(name).ends_with(kExtension)) name.resize(name.size() - kExtension.size());
  return name;
}

AppClass classify_app(std::string_view process_name, std::string_view window_title) {
  // Tested first, so an editor or terminal name is never reclassified as casual or formal by a
  // part it happens to contain.
  if (is_one_of(process_name, kVerbatimNames) || is_one_of(process_name, kLinuxVerbatimNames) ||
      std::any_of(std::begin(kVerbatimPrefixes), std::end(kVerbatimPrefixes),
                  [&](std::string_view prefix) { return process_name.starts_with(prefix); })) {
    return AppClass::Verbatim;
  }
  if (contains_any(process_name, kCasualParts)) return AppClass::Casual;
  if (contains_any(process_name, kFormalParts)) return AppClass::Formal;
  // A browser whose title contains "outlook" is formal here; an "outlook" process has already been
  // made formal by the formal parts.
  if (is_one_of(process_name, kBrowsers) &&
      contains_any(ascii_lower(window_title), kWebMailTitleParts)) {
    return AppClass::Formal;
  }
  // Also the result for an empty name, such as one read from an unreadable path.
  return AppClass::Plain;
}

}  // namespace wisp
