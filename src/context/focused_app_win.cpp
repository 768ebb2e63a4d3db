/*
 * Reads the foreground window's title and the full image path of the process that owns it. Each
 * part is left empty when the window, the title, the process handle or the path query fails, so a
 * partly filled FocusedApp is still returned.
 */
#include "base/system_calls_win.h"
#include "base/win32_text.h"
#include "context/focused_app.h"

namespace wisp {
namespace {

constexpr int kTitleUnits = 512;
constexpr DWORD kPathUnits = 512;

std::string process_path(DWORD process_id) {
  if (process_id == 0) return {};
  UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
  if (!process) return {};
  wchar_t path[kPathUnits] = {};
  DWORD size = kPathUnits;
  if (!QueryFullProcessImageNameW(process.get(), 0, path, &size)) return {};
  // On return, size holds the count of characters written without the terminator, so the view
  // covers exactly the path.
  return wide_to_utf8(std::wstring_view(path, size));
}

}  // namespace

FocusedApp read_focused_app() {
  FocusedApp app;
  const HWND window = GetForegroundWindow();
  if (window == nullptr) return app;
  wchar_t title[kTitleUnits] = {};
  const int length = GetWindowTextW(window, title, kTitleUnits);
  if (length > 0) app.title = wide_to_utf8(std::wstring_view(title, static_cast<std::size_t>(length)));
  DWORD process_id = 0;
  GetWindowThreadProcessId(window, &process_id);
  app.process_path = process_path(process_id);
  return app;
}

}  // namespace wisp
