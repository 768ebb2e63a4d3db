// The keyboard listener on Windows: a low-level keyboard hook on the thread "murmura-hotkey",
// served by that thread's message loop. The hook procedure gets no context argument, so it
// finds the listener state in a process-wide slot.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "base/thread_name.h"
#include "base/win32_text.h"
#include "hotkey/keyboard_listener.h"

namespace wisp {
namespace {

constexpr WORD kStartMenuGuardVk = 0xE8;  // unassigned: a key Windows ignores

std::mutex state_mutex;
std::unique_ptr<ListenerState> installed_state;  // guarded by state_mutex

// A key between the Win press and its release keeps the Start menu closed. Errors are
// ignored: the worst outcome is an opened Start menu.
void guard_win_release() {
  INPUT inputs[2] = {};
  inputs[0].type = INPUT_KEYBOARD;
  inputs[0].ki.wVk = kStartMenuGuardVk;
  inputs[1].type = INPUT_KEYBOARD;
  inputs[1].ki.wVk = kStartMenuGuardVk;
  inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, inputs, sizeof(INPUT));
}

// True when the key is kept from the applications.
bool swallow_key(WPARAM message, const KBDLLHOOKSTRUCT& key) {
  if ((key.flags & LLKHF_INJECTED) != 0) return false;
  KeyDirection direction;
  switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      direction = KeyDirection::Down;
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      direction = KeyDirection::Up;
      break;
    default:
      return false;
  }

  KeyDecision decision;
  {
    std::lock_guard lock(state_mutex);
    if (!installed_state) return false;
    decision = handle_key_event(
        *installed_state, {static_cast<std::uint16_t>(key.vkCode), direction, false});
  }
  // Injected before the Win key-up is passed on, so the system sees it first. Our own hook
  // sees the pair as injected and passes it straight on.
  if (decision.guard_win_release) guard_win_release();
  return decision.suppress;
}

// Runs on the listener thread, inside GetMessageW. Windows drops a hook that answers slowly,
// so nothing here waits or does input or output. No exception may cross back into Windows:
// a key whose handling fails (out of memory) is passed on as if we had not seen it.
LRESULT CALLBACK keyboard_hook(int code, WPARAM message, LPARAM data) noexcept {
  if (code >= 0) {
    try {
      if (swallow_key(message, *reinterpret_cast<const KBDLLHOOKSTRUCT*>(data))) return 1;
    } catch (...) {
    }
  }
  return CallNextHookEx(nullptr, code, message, data);
}

// For failures that have nowhere else to go.
void write_failure(const char* what) noexcept {
  std::fprintf(stderr, "keyboard listener stopped: %s\n", what);
}

class WindowsKeyboardListener final : public KeyboardListener {
 public:
  explicit WindowsKeyboardListener(ListenerSetup setup) : setup_(std::move(setup)) {
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& error) {
      setup_.status->set({.running = false, .error = error.what()});
    }
  }

  // The product lets the thread end with the process; tests and tools stop it here.
  ~WindowsKeyboardListener() override {
    if (!thread_.joinable()) return;
    while (!finished_.load()) {
      const DWORD id = thread_id_.load();
      if (id != 0 && PostThreadMessageW(id, WM_QUIT, 0, 0)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    thread_.join();
  }

 private:
  // The thread's whole life: whatever fails in it ends up in the status, never outside it,
  // and the destructor always learns that the thread is done.
  void run() noexcept {
    try {
      set_current_thread_name("murmura-hotkey");
      serve();
    } catch (const std::exception& error) {
      report_stop(error.what());
    } catch (...) {
      report_stop("unknown error");
    }
    try {
      std::lock_guard lock(state_mutex);
      if (installed_state.get() == installed_) installed_state.reset();
    } catch (...) {
    }
    finished_.store(true);
  }

  void serve() {
    {
      std::lock_guard lock(state_mutex);
      installed_state = std::make_unique<ListenerState>(
          ListenerState{setup_.events, setup_.controls, ChordMatcher{}});
      installed_ = installed_state.get();
    }
    // Creates the thread's message queue before anyone posts to it.
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    thread_id_.store(GetCurrentThreadId());

    const std::unique_ptr<std::remove_pointer_t<HHOOK>, decltype(&UnhookWindowsHookEx)> hook(
        SetWindowsHookExW(WH_KEYBOARD_LL, keyboard_hook, nullptr, 0), &UnhookWindowsHookEx);
    if (!hook) {
      setup_.status->set({.running = false,
                          .error = fmt::format("couldn't install the keyboard hook: {}",
                                               system_error_text(GetLastError()))});
      return;
    }
    setup_.status->set({.running = true, .error = std::nullopt});
    for (;;) {
      const BOOL got = GetMessageW(&message, nullptr, 0, 0);
      if (got == -1) {
        setup_.status->set({.running = false, .error = "the keyboard hook message loop failed"});
        return;
      }
      if (got == 0) {
        setup_.status->set({.running = false, .error = std::nullopt});
        return;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  void report_stop(const char* what) noexcept {
    try {
      setup_.status->set(
          {.running = false, .error = fmt::format("the keyboard listener stopped: {}", what)});
    } catch (...) {
      write_failure(what);
    }
  }

  ListenerSetup setup_;
  std::atomic<DWORD> thread_id_{0};
  std::atomic<bool> finished_{false};
  const ListenerState* installed_ = nullptr;  // ours, for removing it when the thread ends
  std::thread thread_;
};

}  // namespace

std::unique_ptr<KeyboardListener> start_keyboard_listener(ListenerSetup setup) {
  return std::make_unique<WindowsKeyboardListener>(std::move(setup));
}

}  // namespace wisp
