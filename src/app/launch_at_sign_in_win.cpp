/*
 * Adds or removes the program's entry under the current user's Run registry key, which Windows
 * reads at sign-in. Registry and module-path errors come back as Status failures carrying the
 * system's message text. On this platform the autostart entry path and text are both empty.
 */
#include <windows.h>

#include <memory>
#include <string>

#include <fmt/format.h>

#include "app/launch_at_sign_in.h"

namespace wisp {

namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kValueName = L"Wisp";

std::string system_message(LSTATUS code) {
  char buffer[512] = {};
  const DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(code), 0, buffer, sizeof buffer, nullptr);
  // FormatMessageA returns 0 when it finds no message, which leaves the text empty so that the
  // numeric fallback below is used.
  std::string text(buffer, length);
  // System messages end in a line break, so trailing CR, LF and spaces are stripped.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text.empty() ? fmt::format("error {}", static_cast<long>(code)) : text;
}

class RunKey final : public LaunchAtSignIn {
 public:
  Status set(bool enabled) override {
    HKEY key = nullptr;
    LSTATUS opened = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0,
                                     KEY_SET_VALUE, nullptr, &key, nullptr);
    if (opened != ERROR_SUCCESS) return fail(system_message(opened));
    LSTATUS done = ERROR_SUCCESS;
    if (enabled) {
      // The buffer starts at MAX_PATH characters. When the path is truncated, GetModuleFileNameW
      // fills the whole buffer, so got == size means the buffer doubles and the call retries (260,
      // 520, …).
      std::wstring path(MAX_PATH, L'\0');
      for (;;) {
        const DWORD got = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A return of 0 is a failure; its code comes from GetLastError and is reported below.
        if (got == 0) {
          done = static_cast<LSTATUS>(GetLastError());
          break;
        }
        if (got < path.size()) {
          path.resize(got);
          break;
        }
        path.resize(path.size() * 2);
      }
      if (done == ERROR_SUCCESS) {
        // The path is quoted so that a path containing spaces is read as one program name.
        const std::wstring command = L"\"" + path + L"\"";
        // The size is in bytes and includes the terminating null: a 10-character command is 22
        // bytes.
        done = RegSetValueExW(key, kValueName, 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(command.c_str()),
                              static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
      }
    } else {
      done = RegDeleteValueW(key, kValueName);
      // A missing value counts as success, so disabling when already disabled does not fail.
      if (done == ERROR_FILE_NOT_FOUND) done = ERROR_SUCCESS;
    }
    // The key is closed on both the success and failure paths before the result is checked.
    RegCloseKey(key);
    if (done != ERROR_SUCCESS) return fail(system_message(done));
    return {};
  }
};

}  // namespace

std::filesystem::path autostart_entry_path() { return {}; }
std::string autostart_entry_text(const std::filesystem::path&) { return {}; }

std::unique_ptr<LaunchAtSignIn> make_system_launch_at_sign_in() {
  return std::make_unique<RunKey>();
}

}  // namespace wisp
