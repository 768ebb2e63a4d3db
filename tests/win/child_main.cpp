// A program the Windows tests start: it stands in for whisper.cpp (a console program with a
// narrow main(), so its arguments arrive in the ANSI code page, as they do for the real
// one) and for the applications whose windows the tests look at. It reads the file passed
// after "-m", up to its first zero byte, as a UTF-8 script, one command per line (unknown
// lines are skipped):
//   out TEXT         writes TEXT and a line break to standard output
//   err TEXT         the same on standard error
//   flood BYTES      writes BYTES to standard error, then the same to standard output
//   record-args F    writes every argument after the program, one per line, to the file F
//   config-folder F  writes the configuration folder this program would use to the file F
//   window TITLE     shows a window with that title and makes it the foreground window
//   edit TEXT        the same with an Edit control holding TEXT, which has the focus
//   edit-no-paste TEXT
//                    the same with an Edit control that ignores WM_PASTE
//   keys             a window (no edit control) that shows in its title what it received:
//                    "typed:" and each character typed
//   keys-pasting     the same, and Ctrl+V appends the clipboard's text, as most programs
//                    paste
//   pid F            writes its process id to the file F
//   sleep SECONDS    waits that long, answering its windows' messages meanwhile
//   crash            writes through a null pointer
//   exit CODE        ends with CODE
// Without an exit command it ends with 0. A script that cannot be opened ends it with 66.
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "base/path_text.h"
#include "base/win32_text.h"
#include "settings/config_folder.h"

namespace {

std::string argument_after(int argc, char** argv, std::string_view flag) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (argv[i] == flag) return argv[i + 1];
  }
  return {};
}

// Files named in the script are UTF-8 there, whatever the code page.
std::filesystem::path script_path(const std::string& text) {
  return wisp::path_from_utf8(text).value_or(std::filesystem::path());
}

void write_text(const std::string& file, const std::string& text) {
  const std::filesystem::path target = script_path(file);
  std::filesystem::path temporary = target;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary);
    out << text;
  }
  // Renamed into place, so a test waiting for the file never reads half of it.
  std::filesystem::rename(temporary, target);
}

void flood(std::ostream& stream, std::size_t bytes) {
  const std::string block(65536, 'x');
  for (std::size_t written = 0; written < bytes; written += block.size()) {
    stream.write(block.data(),
                 static_cast<std::streamsize>(std::min(block.size(), bytes - written)));
  }
  stream.flush();
}

void wait_answering_messages(DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
}

// What the "keys" windows received, shown in their title.
std::wstring received = L"typed:";
bool reads_clipboard = false;
WNDPROC edit_procedure = nullptr;

void append_clipboard_text(HWND window) {
  if (!OpenClipboard(window)) return;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
      received += text;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
}

LRESULT CALLBACK keys_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_CHAR && wparam >= 0x20) {
    received += static_cast<wchar_t>(wparam);
    SetWindowTextW(window, received.c_str());
    return 0;
  }
  if (message == WM_KEYDOWN && wparam == 'V' && (GetKeyState(VK_CONTROL) & 0x8000) &&
      reads_clipboard) {
    append_clipboard_text(window);
    SetWindowTextW(window, received.c_str());
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK no_paste_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_PASTE) return 0;
  return CallWindowProcW(edit_procedure, window, message, wparam, lparam);
}

HWND make_window(const wchar_t* class_name, WNDPROC procedure, const std::wstring& title) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = procedure;
  window_class.hInstance = instance;
  window_class.lpszClassName = class_name;
  RegisterClassW(&window_class);
  return CreateWindowExW(0, class_name, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                         400, 300, nullptr, nullptr, instance, nullptr);
}

void show_edit(const std::string& text, bool pastes) {
  const HWND window = make_window(L"WispEditTarget", DefWindowProcW, L"Edit target");
  const HWND edit = CreateWindowExW(0, L"EDIT", wisp::utf8_to_wide(text).c_str(),
                                    WS_CHILD | WS_VISIBLE | ES_MULTILINE | ES_AUTOVSCROLL, 0, 0,
                                    380, 260, window, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!pastes) {
    edit_procedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&no_paste_procedure)));
  }
  SetForegroundWindow(window);
  SetFocus(edit);
  // The caret at the end, as after typing.
  SendMessageW(edit, EM_SETSEL, 0x7FFFFFFF, 0x7FFFFFFF);
  wait_answering_messages(50);
}

void show_keys_window(bool pasting) {
  reads_clipboard = pasting;
  const HWND window = make_window(L"WispKeysTarget", keys_procedure, received);
  SetForegroundWindow(window);
  SetFocus(window);
  wait_answering_messages(50);
}

void show_window(const std::string& title) {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = instance;
  window_class.lpszClassName = L"WispTestWindow";
  RegisterClassW(&window_class);
  const HWND window = CreateWindowExW(0, L"WispTestWindow", wisp::utf8_to_wide(title).c_str(),
                                      WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300, nullptr,
                                      nullptr, instance, nullptr);
  SetForegroundWindow(window);
  wait_answering_messages(50);
}

}  // namespace

int main(int argc, char** argv) {
  std::ifstream model(argument_after(argc, argv, "-m"), std::ios::binary);
  if (!model) return 66;
  std::string text;
  std::getline(model, text, '\0');
  std::istringstream script(text);
  std::string line;
  while (std::getline(script, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t space = line.find(' ');
    const std::string command = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    if (command == "out") {
      std::cout << rest << "\n" << std::flush;
    } else if (command == "err") {
      std::cerr << rest << "\n" << std::flush;
    } else if (command == "flood") {
      flood(std::cerr, std::stoul(rest));
      flood(std::cout, std::stoul(rest));
    } else if (command == "record-args") {
      std::string arguments;
      for (int i = 1; i < argc; ++i) arguments += std::string(argv[i]) + "\n";
      write_text(rest, arguments);
    } else if (command == "config-folder") {
      write_text(rest, wisp::path_to_utf8(wisp::resolve_config_folder()));
    } else if (command == "window") {
      show_window(rest);
    } else if (command == "edit" || command == "edit-no-paste") {
      show_edit(rest, command == "edit");
    } else if (command == "keys" || command == "keys-pasting") {
      show_keys_window(command == "keys-pasting");
    } else if (command == "pid") {
      write_text(rest, std::to_string(GetCurrentProcessId()));
    } else if (command == "sleep") {
      wait_answering_messages(static_cast<DWORD>(std::stoul(rest) * 1000));
    } else if (command == "crash") {
      *static_cast<volatile int*>(nullptr) = 1;
    } else if (command == "exit") {
      return std::atoi(rest.c_str());
    }
  }
  return 0;
}
