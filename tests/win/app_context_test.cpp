// The focused program as the app context reads it: another process's window, found through
// the real foreground window, its image path and its title.
#include <windows.h>

#include <gtest/gtest.h>

#include "context/focused_app.h"
#include "win_test_support.h"

namespace wisp {
namespace {

namespace fs = std::filesystem;

TEST(FocusedApp, ReadsTheImagePathAndTitleOfTheForegroundWindowOfAnotherProgram) {
  // Folder and title outside the ANSI code page: both are read as wide text.
  test::TempFolder folder(L"Программы");
  const struct {
    std::wstring executable;
    std::string title;
    AppClass expected;
  } cases[] = {
      {L"chrome.exe", "Inbox (3) \u2013 Gmail \u2709", AppClass::Formal},
      {L"slack.exe", "général \u2013 Slack", AppClass::Casual},
      {L"notes.exe", "Заметки", AppClass::Plain},
  };
  const std::unique_ptr<AppContextSource> context = make_system_app_context();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const test::ForeignProgram window(folder, c.executable, {"window " + c.title});
    ASSERT_TRUE(window.shown());
    FocusedApp app;
    EXPECT_TRUE(test::eventually([&] {
      app = read_focused_app();
      return app.title == c.title;
    })) << "the foreground window is titled \""
        << app.title << "\"";
    // Wine names the image by its DOS path, which may differ in letter case only.
    EXPECT_TRUE(fs::equivalent(*path_from_utf8(app.process_path), window.program()))
        << app.process_path;
    EXPECT_EQ(context->capture_app_context(), c.expected);
  }
}

TEST(FocusedApp, AWindowOfOurOwnIsReadToo) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = instance;
  window_class.lpszClassName = L"WispOwnWindow";
  RegisterClassW(&window_class);
  const HWND window = CreateWindowExW(0, L"WispOwnWindow", L"Wisp \u2013 Einstellungen",
                                      WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 300, 200, nullptr,
                                      nullptr, instance, nullptr);
  ASSERT_NE(window, nullptr);
  SetForegroundWindow(window);
  FocusedApp app;
  EXPECT_TRUE(test::eventually([&] {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    app = read_focused_app();
    return app.title == "Wisp \u2013 Einstellungen";
  })) << app.title;
  wchar_t own[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  EXPECT_TRUE(fs::equivalent(*path_from_utf8(app.process_path), fs::path(own))) << app.process_path;
  DestroyWindow(window);
}

}  // namespace
}  // namespace wisp
