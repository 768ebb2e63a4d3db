/*
 * Checks, on tables of cases, how a process path becomes a name and how a name and a window title
 * pick an app class. The name is the last path part after either kind of slash, lowercased, with
 * trailing ".exe" suffixes removed in any letter case. Classification depends on the name, and for
 * some browsers on the title too; other names with the same title stay plain.
 */
#include "context/classify_app.h"

#include <gtest/gtest.h>


namespace wisp {
namespace {

TEST(ProcessName, FromPath) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"C:\\Program Files\\Microsoft VS Code\\Code.EXE", "code"},
      {"/usr/bin/firefox", "firefox"},
      {"C:/Tools\\bin/Notepad++.exe", "notepad++"},
      {"setup.exe.EXE", "setup"},
      {".exe", ""},
      {".EXE.exe", ""},
      {"tool.exe.bak", "tool.exe.bak"},
      {"C:\\Apps\\", ""},
      {"", ""},
  };
  // Worked cases: "setup.exe.EXE" loses both suffixes to "setup", ".EXE.exe" becomes empty,
  // "tool.exe.bak" stays whole because ".exe" is not last, and a path ending in a separator gives
  // an empty name.
  for (const auto& c : cases) EXPECT_EQ(process_name_from_path(c.path), c.name) << c.path;
}

TEST(ClassifyApp, ByProcessPathAndTitle) {
  const struct {
    const char* path;
    const char* title;
    AppClass expected;
  } cases[] = {
      {"C:\\Users\\me\\Code.EXE", "main.cpp", AppClass::Verbatim},
      {"code-insiders.exe", "", AppClass::Verbatim},
      {"codeium.exe", "", AppClass::Plain},
      {"WindowsTerminal.exe", "", AppClass::Verbatim},
      {"wt.exe", "", AppClass::Verbatim},
      {"cmd.exe", "", AppClass::Verbatim},
      {"sublime_text.exe", "", AppClass::Verbatim},
      {"powershell_ise.exe", "", AppClass::Plain},
      {"ms-teams.exe", "", AppClass::Casual},
      {"Telegram.exe", "", AppClass::Casual},
      {"signal-desktop", "", AppClass::Casual},
      {"OUTLOOK.EXE", "", AppClass::Formal},
      {"WINWORD.EXE", "", AppClass::Formal},
      {"chrome.exe", "Inbox (3) - Gmail", AppClass::Formal},
      {"chrome.exe", "YouTube", AppClass::Plain},
      {"/usr/lib/firefox", "Mail - OUTLOOK", AppClass::Formal},
      {"msedge.exe", "", AppClass::Plain},
      {"vivaldi.exe", "Inbox - Gmail", AppClass::Plain},
      {"", "", AppClass::Plain},
      // Linux executables of the same kinds.
      {"/usr/libexec/gnome-terminal-server", "me@host: ~", AppClass::Verbatim},
      {"/usr/bin/konsole", "", AppClass::Verbatim},
      {"/usr/bin/xterm", "", AppClass::Verbatim},
      {"/usr/bin/alacritty", "", AppClass::Verbatim},
      {"/usr/bin/kitty", "", AppClass::Verbatim},
      {"/usr/bin/emacs-gtk", "", AppClass::Verbatim},
      {"/usr/bin/emacs-29.1", "", AppClass::Verbatim},
      {"/usr/bin/vim.gtk3", "", AppClass::Verbatim},
      {"/usr/bin/emacsclient-helper", "", AppClass::Plain},
      {"/usr/lib/thunderbird/thunderbird", "", AppClass::Formal},
      {"/usr/lib/libreoffice/program/soffice.bin", "", AppClass::Formal},
      {"/usr/bin/telegram-desktop", "", AppClass::Casual},
      {"/usr/lib/chromium/chromium", "Inbox - Gmail", AppClass::Formal},
      {"/opt/google/chrome/chrome", "Inbox - Gmail", AppClass::Formal},
      {"/usr/lib/firefox-esr/firefox-esr", "Outlook - Mail", AppClass::Formal},
      {"/usr/lib/chromium/chromium", "Wikipedia", AppClass::Plain},
      {"/usr/bin/gedit", "", AppClass::Plain},
  };
  // The table shows that matching is not a plain prefix test: "code-insiders" is verbatim but
  // "codeium" plain, and "emacs-gtk" is verbatim but "emacsclient-helper" plain; a mail title
  // makes chrome formal but leaves vivaldi plain.
  for (const auto& c : cases) {
    // classify_app takes the name, not the path, so each case goes through process_name_from_path
    // first.
    EXPECT_EQ(classify_app(process_name_from_path(c.path), c.title), c.expected)
        << c.path << " / " << c.title;
  }
}

TEST(ClassifyApp, ClassNames) {
  EXPECT_EQ(app_class_name(AppClass::Casual), "casual");
  EXPECT_EQ(app_class_name(AppClass::Formal), "formal");
  EXPECT_EQ(app_class_name(AppClass::Plain), "plain");
  EXPECT_EQ(app_class_name(AppClass::Verbatim), "verbatim");
}

}  // namespace
}  // namespace wisp
