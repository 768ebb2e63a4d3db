// Insertion on Windows: the edit route for standard edit controls, the general route through
// a clipboard owner with delayed rendering, SendInput for the paste keys and for typing.
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "base/unicode_text.h"
#include "base/win32_text.h"
#include "insert/clipboard_owner_thread.h"
#include "insert/system_insertion.h"

namespace wisp {
namespace {

using namespace std::chrono_literals;

constexpr int kClassNameUnits = 64;
// How long a control of another program gets to hand over its text.
constexpr UINT kControlAnswerLimit = 500;
constexpr std::size_t kInputsPerBatch = 32;
constexpr int kOpenAttempts = 10;
constexpr auto kOpenRetryPause = 10ms;

HWND hwnd_of(std::uint64_t handle) {
  return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle));
}
std::uint64_t handle_of(HWND window) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window));
}

// Another program may hold the clipboard for a moment; try a few times.
bool open_clipboard(HWND owner) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (OpenClipboard(owner)) return true;
    std::this_thread::sleep_for(kOpenRetryPause);
  }
  return false;
}

struct ClipboardCloser {
  ~ClipboardCloser() { CloseClipboard(); }
};

// The text as CF_UNICODETEXT global memory, or null.
HGLOBAL global_text(std::string_view text) {
  const std::wstring wide = utf8_to_wide(text);
  const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  if (memory == nullptr) return nullptr;
  void* target = GlobalLock(memory);
  if (target == nullptr) {
    GlobalFree(memory);
    return nullptr;
  }
  std::memcpy(target, wide.c_str(), bytes);
  GlobalUnlock(memory);
  return memory;
}

bool write_text(std::string_view text) {
  if (!open_clipboard(nullptr)) return false;
  ClipboardCloser closer;
  if (!EmptyClipboard()) return false;
  HGLOBAL memory = global_text(text);
  if (memory == nullptr) return false;
  if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
    GlobalFree(memory);
    return false;
  }
  return true;
}

bool is_edit_like(HWND window) {
  wchar_t name[kClassNameUnits] = {};
  const int length = GetClassNameW(window, name, kClassNameUnits);
  if (length <= 0) return false;
  const std::string folded = ascii_lower(wide_to_utf8(std::wstring_view(name, length)));
  return folded == "edit" || folded.find("richedit") != std::string::npos ||
         folded.find("scintilla") != std::string::npos;
}

INPUT key_input(WORD virtual_key, WORD scan, DWORD flags) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtual_key;
  input.ki.wScan = scan;
  input.ki.dwFlags = flags;
  return input;
}

std::atomic<unsigned> owner_class_counter{0};

// The owner window of one paste, with delayed rendering of CF_UNICODETEXT.
class Publisher final : public ClipboardPublisher {
 public:
  explicit Publisher(std::string text) : text_(std::move(text)) {}

  ~Publisher() override {
    if (window_ != nullptr) DestroyWindow(window_);
    if (!class_name_.empty()) UnregisterClassW(class_name_.c_str(), GetModuleHandleW(nullptr));
  }

  Status publish() override {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    class_name_ = L"WispClip" + std::to_wstring(owner_class_counter.fetch_add(1));
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &Publisher::procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = class_name_.c_str();
    if (RegisterClassW(&window_class) == 0) {
      const DWORD error = GetLastError();
      class_name_.clear();
      return fail(fmt::format("couldn't own the clipboard: {}", system_error_text(error)));
    }
    window_ = CreateWindowExW(0, class_name_.c_str(), L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              instance, nullptr);
    if (window_ == nullptr) {
      return fail(fmt::format("couldn't own the clipboard: {}", system_error_text(GetLastError())));
    }
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    if (!open_clipboard(window_)) return fail("couldn't open the clipboard");
    ClipboardCloser closer;
    if (!EmptyClipboard()) return fail("couldn't clear the clipboard");
    // Without data: the text is rendered when a program asks for it, which is how we learn
    // that the paste happened.
    SetLastError(ERROR_SUCCESS);
    if (SetClipboardData(CF_UNICODETEXT, nullptr) == nullptr && GetLastError() != ERROR_SUCCESS) {
      return fail("couldn't publish the transcript");
    }
    return {};
  }

  bool serve(std::chrono::milliseconds limit) override {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(limit.count()), QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    std::lock_guard lock(mutex_);
    return rendered_ && rendered_after_keys_;
  }

  // A render before the keys (a clipboard history reading every new clipboard) is not the
  // paste.
  void keys_sent() override {
    std::lock_guard lock(mutex_);
    rendered_after_keys_ = !rendered_;
  }

 private:
  // Called by the system: nothing may leave it as an exception. A render that throws is a
  // failed render.
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam,
                                    LPARAM lparam) noexcept {
    auto* self = reinterpret_cast<Publisher*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self != nullptr && message == WM_RENDERFORMAT && wparam == CF_UNICODETEXT) {
      try {
        self->render();
      } catch (...) {
      }
      return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  void render() {
    std::lock_guard lock(mutex_);
    HGLOBAL memory = global_text(text_);
    if (memory == nullptr) return;
    if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
      GlobalFree(memory);
      return;
    }
    rendered_ = true;
  }

  // Guards text_ and the render flags, shared with the window procedure and keys_sent().
  std::mutex mutex_;
  std::string text_;
  bool rendered_ = false;
  // Until told about the keys, a render counts; once told, only a render after it.
  bool rendered_after_keys_ = true;
  std::wstring class_name_;
  HWND window_ = nullptr;
};

class Win32Desktop final : public InsertionDesktop {
 public:
  bool release_held_modifiers() override {
    std::vector<INPUT> inputs;
    for (const WORD key : {VK_CONTROL, VK_MENU, VK_SHIFT, VK_LWIN, VK_RWIN}) {
      if (GetAsyncKeyState(key) & 0x8000) inputs.push_back(key_input(key, 0, KEYEVENTF_KEYUP));
    }
    if (inputs.empty()) return false;
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    return true;
  }

  std::optional<WindowHandle> foreground_window_of_other_process() override {
    const HWND window = GetForegroundWindow();
    if (window == nullptr) return std::nullopt;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId()) return std::nullopt;
    return handle_of(window);
  }

  bool window_exists(WindowHandle window) override { return IsWindow(hwnd_of(window)) != 0; }

  std::optional<ControlHandle> edit_like_control(WindowHandle handle) override {
    const HWND window = hwnd_of(handle);
    if (is_edit_like(window)) return handle;
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    if (thread == 0 || !GetGUIThreadInfo(thread, &info) || info.hwndFocus == nullptr) {
      return std::nullopt;
    }
    if (!is_edit_like(info.hwndFocus)) return std::nullopt;
    return handle_of(info.hwndFocus);
  }

  // GetWindowTextW answers for a window of another process with the caption the system keeps,
  // which for an edit control is the text it was created with: the control itself is asked.
  // A hung program answers nothing.
  std::string control_text(ControlHandle control) override {
    const HWND window = hwnd_of(control);
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kControlAnswerLimit,
                             &length) ||
        length == 0) {
      return {};
    }
    // The length may grow meanwhile; WM_GETTEXT stops at the buffer's end.
    std::vector<wchar_t> buffer(length + 1);
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, buffer.size(),
                             reinterpret_cast<LPARAM>(buffer.data()), SMTO_ABORTIFHUNG,
                             kControlAnswerLimit, &copied)) {
      return {};
    }
    return wide_to_utf8(std::wstring_view(buffer.data(), std::min<std::size_t>(copied, length)));
  }

  void replace_selection(ControlHandle control, std::string_view text) override {
    const std::wstring wide = utf8_to_wide(text);
    SendMessageW(hwnd_of(control), EM_REPLACESEL, 1, reinterpret_cast<LPARAM>(wide.c_str()));
  }

  void paste_into(ControlHandle control) override {
    SendMessageW(hwnd_of(control), WM_PASTE, 0, 0);
  }

  // A clipboard another program keeps open, or text that cannot be taken out, is unreadable,
  // not empty: emptying it afterwards would lose it.
  ClipboardText clipboard_text() override {
    if (!open_clipboard(nullptr)) return ClipboardText::unreadable();
    ClipboardCloser closer;
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) return {};
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (data == nullptr) return ClipboardText::unreadable();
    const auto* units = static_cast<const wchar_t*>(GlobalLock(data));
    if (units == nullptr) return ClipboardText::unreadable();
    std::string text = wide_to_utf8(units);
    GlobalUnlock(data);
    return ClipboardText::of(std::move(text));
  }

  bool clipboard_holds_image_without_text() override {
    if (IsClipboardFormatAvailable(CF_UNICODETEXT)) return false;
    return IsClipboardFormatAvailable(CF_DIB) || IsClipboardFormatAvailable(CF_DIBV5) ||
           IsClipboardFormatAvailable(CF_BITMAP);
  }

  Status write_clipboard(std::string_view text) override {
    if (!write_text(text)) return fail("couldn't write the clipboard");
    return {};
  }

  Status restore_clipboard(const std::optional<std::string>& previous) override {
    if (previous) return write_clipboard(*previous);
    if (!open_clipboard(nullptr)) return fail("couldn't open the clipboard");
    ClipboardCloser closer;
    if (!EmptyClipboard()) return fail("couldn't clear the clipboard");
    return {};
  }

  // Delayed rendering does not tell who asks, so the reader is of no use here.
  Result<std::unique_ptr<ClipboardOwner>> start_clipboard_owner(
      std::string text, std::optional<WindowHandle> /*reader*/) override {
    return start_clipboard_owner_thread(
        [text = std::move(text)]() -> std::unique_ptr<ClipboardPublisher> {
          return std::make_unique<Publisher>(text);
        },
        steady_clock());
  }

  // Foreground changes are refused to a thread that has no input; joining the input of the
  // current foreground thread and of the target's thread lifts that.
  void bring_to_front(WindowHandle handle) override {
    const HWND target = hwnd_of(handle);
    const DWORD self = GetCurrentThreadId();
    const DWORD foreground = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    const DWORD owner = GetWindowThreadProcessId(target, nullptr);
    const bool join_foreground = foreground != 0 && foreground != self;
    const bool join_owner = owner != 0 && owner != self;
    if (join_foreground) AttachThreadInput(self, foreground, TRUE);
    if (join_owner) AttachThreadInput(self, owner, TRUE);
    SetForegroundWindow(target);
    if (join_owner) AttachThreadInput(self, owner, FALSE);
    if (join_foreground) AttachThreadInput(self, foreground, FALSE);
  }

  bool send_ctrl_v() override {
    constexpr WORD kV = 0x56;
    std::array<INPUT, 4> inputs = {key_input(VK_CONTROL, 0, 0), key_input(kV, 0, 0),
                                   key_input(kV, 0, KEYEVENTF_KEYUP),
                                   key_input(VK_CONTROL, 0, KEYEVENTF_KEYUP)};
    return SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) ==
           inputs.size();
  }

  // Each UTF-16 unit (surrogates one by one) as a Unicode key press and release, in batches
  // small enough not to overflow the input queue.
  bool type_text(std::string_view text) override {
    std::vector<INPUT> inputs;
    for (const wchar_t unit : utf8_to_wide(text)) {
      const WORD scan = static_cast<WORD>(unit);
      inputs.push_back(key_input(0, scan, KEYEVENTF_UNICODE));
      inputs.push_back(key_input(0, scan, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP));
    }
    for (std::size_t start = 0; start < inputs.size(); start += kInputsPerBatch) {
      const UINT count = static_cast<UINT>(std::min(kInputsPerBatch, inputs.size() - start));
      if (SendInput(count, inputs.data() + start, sizeof(INPUT)) != count) return false;
    }
    return true;
  }

  void diagnostic(std::string_view line) override {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
  }
};

class Win32ForegroundQuery final : public ForegroundWindowQuery {
 public:
  std::optional<WindowHandle> foreground_window_of_other_process() override {
    return Win32Desktop().foreground_window_of_other_process();
  }
};

}  // namespace

std::unique_ptr<InsertionDesktop> make_system_insertion_desktop() {
  return std::make_unique<Win32Desktop>();
}

std::unique_ptr<ForegroundWindowQuery> make_system_foreground_query() {
  return std::make_unique<Win32ForegroundQuery>();
}

Status write_system_clipboard(std::string_view text) {
  if (!write_text(text)) return fail("couldn't write the clipboard");
  return {};
}

// The system keeps the clipboard's contents after we are gone.
bool wait_until_clipboard_taken(std::chrono::milliseconds) { return true; }

}  // namespace wisp
