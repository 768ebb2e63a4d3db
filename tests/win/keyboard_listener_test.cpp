// The keyboard listener's low-level hook against keys of the real keyboard: xdotool presses
// them on the X server (through the runner), and Wine hands them to Windows programs as the
// keyboard's own, not injected. Our own SendInput arrives injected.
// Wine has no UIPI and no elevated processes: that an elevated window's keys never reach the
// hook (and that injecting into it fails) only Windows shows.
#include <windows.h>
// tlhelp32.h needs the types windows.h declares.
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "hotkey/keyboard_listener.h"
#include "insert/system_insertion.h"
#include "support/event_collector.h"
#include "win_test_support.h"

namespace wisp {
namespace {

using enum HotkeyEvent;
using testing::ElementsAre;

// Sends keys through xdotool on the X server: a request file the runner's key service
// carries out, then renames. The arguments are xdotool's ("keydown ctrl key j").
void press(const std::string& xdotool_arguments) {
  static int counter = 0;
  const std::optional<std::wstring> folder = test::environment(L"WISP_TEST_KEYS_DIR");
  ASSERT_TRUE(folder) << "run under scripts/run_wine_tests.sh";
  const std::filesystem::path base = std::filesystem::path(*folder) / std::to_wstring(++counter);
  std::filesystem::path request = base, temporary = base, done = base;
  request += L".request";
  temporary += L".tmp";
  done += L".done";
  test::write_file(temporary, xdotool_arguments);
  std::filesystem::rename(temporary, request);
  ASSERT_TRUE(test::eventually([&] { return std::filesystem::exists(done); }))
      << "xdotool " << xdotool_arguments;
}

// A second low-level hook, installed after the listener's and so called before it: it sees
// every key, the ones the listener then keeps from the applications included.
class KeyRecorder {
 public:
  struct Key {
    DWORD vk;
    bool up;
    bool injected;
    bool operator==(const Key&) const = default;
  };

  KeyRecorder() {
    thread_ = std::thread([this] {
      MSG message;
      PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
      recorder_ = this;
      const HHOOK hook = SetWindowsHookExW(WH_KEYBOARD_LL, &KeyRecorder::hook, nullptr, 0);
      thread_id_ = GetCurrentThreadId();
      ready_.store(true);
      while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
      UnhookWindowsHookEx(hook);
    });
    while (!ready_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~KeyRecorder() {
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
    recorder_ = nullptr;
  }

  bool saw(Key key) {
    return test::eventually([&] {
      std::lock_guard lock(mutex_);
      return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
    });
  }

 private:
  static LRESULT CALLBACK hook(int code, WPARAM message, LPARAM data) {
    if (code >= 0 && recorder_ != nullptr) {
      const auto& key = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(data);
      std::lock_guard lock(recorder_->mutex_);
      recorder_->keys_.push_back({key.vkCode, message == WM_KEYUP || message == WM_SYSKEYUP,
                                  (key.flags & LLKHF_INJECTED) != 0});
    }
    return CallNextHookEx(nullptr, code, message, data);
  }

  static inline KeyRecorder* recorder_ = nullptr;
  std::mutex mutex_;
  std::vector<Key> keys_;
  std::atomic<bool> ready_{false};
  DWORD thread_id_ = 0;
  std::thread thread_;
};

// The names of this process's threads, as debuggers and crash reports show them.
std::vector<std::wstring> thread_names() {
  using GetThreadDescriptionFunction = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  const auto get_description =
      reinterpret_cast<GetThreadDescriptionFunction>(reinterpret_cast<void*>(
          GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  std::vector<std::wstring> names;
  if (get_description == nullptr) return names;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != GetCurrentProcessId()) continue;
    const HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
    PWSTR description = nullptr;
    if (thread != nullptr && SUCCEEDED(get_description(thread, &description)) && description) {
      names.emplace_back(description);
      LocalFree(description);
    }
    if (thread != nullptr) CloseHandle(thread);
  }
  CloseHandle(snapshot);
  return names;
}

INPUT key(WORD vk, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

class WindowsListener : public testing::Test {
 protected:
  // The listener, and an Edit control of another program in front, under the pointer (the
  // X server sends the keys there).
  void start(Hotkey dictation, Hotkey paste = default_paste_hotkey()) {
    target_.emplace(folder_, L"editor.exe", std::initializer_list<std::string>{"edit "});
    ASSERT_TRUE(target_->shown());
    ASSERT_TRUE(test::eventually([&] {
      window_ = GetForegroundWindow();
      DWORD process = 0;
      GetWindowThreadProcessId(window_, &process);
      return process != GetCurrentProcessId();
    }));
    controls_ = std::make_shared<ListenerControls>(std::move(dictation), std::move(paste));
    listener_ = start_keyboard_listener({channel_, controls_, status_});
    ASSERT_TRUE(test::eventually([&] { return status_->get().running; }))
        << status_->get().error.value_or("");
    press("mousemove 250 250");
  }

  std::wstring edit_text() {
    const HWND edit = FindWindowExW(window_, nullptr, L"Edit", nullptr);
    wchar_t text[256] = {};
    const LRESULT length = SendMessageW(edit, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
    return std::wstring(text, static_cast<std::size_t>(length));
  }

  test::TempFolder folder_{L"listener"};
  std::optional<test::ForeignProgram> target_;
  HWND window_ = nullptr;
  std::shared_ptr<Channel<HotkeyEvent>> channel_ = std::make_shared<Channel<HotkeyEvent>>();
  test::EventCollector events_{channel_, test::kPatience};
  std::shared_ptr<ListenerStatusSlot> status_ = std::make_shared<ListenerStatusSlot>();
  std::shared_ptr<ListenerControls> controls_;
  std::unique_ptr<KeyboardListener> listener_;
};

TEST_F(WindowsListener, TheCompletingKeyNeverReachesTheFocusedEditControl) {
  start(Hotkey{.shift = true, .key = "j"});
  EXPECT_THAT(thread_names(), testing::Contains(L"murmura-hotkey"));
  press("type a");
  press("keydown shift key j keyup shift");
  press("type b");
  EXPECT_THAT(events_.wait_for(2), ElementsAre(Down, Up));
  EXPECT_TRUE(test::eventually([&] { return edit_text() == L"ab"; })) << wide_to_utf8(edit_text());
}

TEST_F(WindowsListener, TheDefaultChordsFromTheKeyboardGiveDownUpAndPasteAgain) {
  start(default_hotkey());
  KeyRecorder recorder;
  press("keydown ctrl keydown super");
  EXPECT_THAT(events_.wait_for(1), ElementsAre(Down));
  press("keyup super keyup ctrl");
  EXPECT_THAT(events_.wait_for(2), ElementsAre(Down, Up));
  // The keyboard's keys are not injected; the unassigned key 0xE8, sent around the Win
  // release so that the Start menu stays closed, is.
  EXPECT_TRUE(recorder.saw({VK_LWIN, false, false}));
  EXPECT_TRUE(recorder.saw({0xE8, false, true}));
  EXPECT_TRUE(recorder.saw({0xE8, true, true}));

  // Were the V to reach the Edit control, Ctrl+V would paste this.
  ASSERT_TRUE(write_system_clipboard("leaked").ok());
  press("keydown ctrl keydown super key v keyup super keyup ctrl");
  // Inside the held dictation chord, V ends it; after the paste, nothing more until every key
  // is up, so the next chord is the first event after the paste.
  press("keydown ctrl keydown super keyup super keyup ctrl");
  EXPECT_THAT(events_.wait_for(7), ElementsAre(Down, Up, Down, Up, PasteAgain, Down, Up));
  EXPECT_EQ(edit_text(), L"");
}

TEST_F(WindowsListener, KeysWeInjectOurselvesAreIgnored) {
  start(default_hotkey());
  INPUT chord[] = {key(VK_CONTROL, false), key(VK_LWIN, false), key(VK_LWIN, true),
                   key(VK_CONTROL, true)};
  ASSERT_EQ(SendInput(4, chord, sizeof(INPUT)), 4u);
  // Keys from the keyboard after them: their events come first only if ours gave none.
  press("keydown ctrl keydown super keyup super keyup ctrl");
  EXPECT_THAT(events_.wait_for(2), ElementsAre(Down, Up));
}

}  // namespace
}  // namespace wisp
