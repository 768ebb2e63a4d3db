// The keyboard listener on X11. Every key is observed as an XInput2 raw event on one
// connection; the keys that complete a hotkey are grabbed on a second connection, since X
// cannot drop a single event that another client is about to receive. Each grab is
// synchronous: when it fires, the keyboard stays frozen until the matcher has seen the raw
// event of that press, and then the press is either kept (suppressed) or replayed to the
// focused window, so the matcher alone decides, as the Windows hook does.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/thread_name.h"
#include "hotkey/hotkey_label.h"
#include "hotkey/key_token.h"
#include "hotkey/keyboard_listener.h"
#include "hotkey/x11_key_map.h"
#include "desktop/x_display_x11.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XInput2.h>

namespace wisp {
namespace {

constexpr const char* kNoXInput =
    "the X server has no XInput 2.2, which the keyboard listener needs to see every key";
constexpr const char* kConnectionLost = "the X server connection was lost";
constexpr int kKeycodes = 256;

// What other threads ask of the listener thread (redo the grabs after a hotkey change, or
// end), and the pipe that wakes it for that. The change callback holds it jointly with the
// listener, so that it never reaches the listener object itself.
class Wakeup {
 public:
  Wakeup() {
    // Neither end blocks: a full pipe has woken the thread already, and draining stops once
    // the pipe is empty instead of waiting for the next byte.
    int fds[2];
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
      read_fd_ = fds[0];
      write_fd_ = fds[1];
    }
  }
  ~Wakeup() {
    if (read_fd_ >= 0) ::close(read_fd_);
    if (write_fd_ >= 0) ::close(write_fd_);
  }
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  bool usable() const { return read_fd_ >= 0; }

  void request_regrab() {
    regrab_.store(true);
    wake();
  }
  void request_stop() {
    stopping_.store(true);
    wake();
  }
  bool stopping() const { return stopping_.load(); }
  bool take_regrab() { return regrab_.exchange(false); }

  void drain() {
    char bytes[64];
    while (::read(read_fd_, bytes, sizeof bytes) > 0) {
    }
  }
  int read_fd() const { return read_fd_; }

 private:
  void wake() {
    const char byte = 1;
    if (write_fd_ >= 0) (void)!::write(write_fd_, &byte, 1);
  }

  int read_fd_ = -1;
  int write_fd_ = -1;
  std::atomic<bool> regrab_{false};
  std::atomic<bool> stopping_{false};
};

// For failures that have nowhere else to go.
void write_failure(const char* context, const char* what) noexcept {
  std::fprintf(stderr, "keyboard listener: %s: %s\n", context, what);
}

// Which modifier bits the server uses for Alt, Super and Num Lock on this keymap.
struct ModifierBits {
  unsigned alt = Mod1Mask;
  unsigned win = Mod4Mask;
  unsigned num_lock = Mod2Mask;
};

unsigned modifier_bit_of(XModifierKeymap* map, KeyCode keycode, unsigned fallback) {
  if (map == nullptr || keycode == 0) return fallback;
  for (int modifier = 0; modifier < 8; ++modifier) {
    for (int i = 0; i < map->max_keypermod; ++i) {
      if (map->modifiermap[modifier * map->max_keypermod + i] == keycode) return 1u << modifier;
    }
  }
  return fallback;
}

class X11Session {
 public:
  X11Session(x11::DisplayPtr observe, x11::DisplayPtr grab, int xi_opcode, ListenerSetup& setup)
      : observe_(std::move(observe)),
        grab_(std::move(grab)),
        xi_opcode_(xi_opcode),
        setup_(setup),
        state_{setup.events, setup.controls, {}} {}

  void start() {
    select_raw_events();
    read_keymap();
    read_xtest_devices();
    grab_hotkeys();
  }

  // Serves events until told to stop; false when the server went away.
  bool run(Wakeup& wakeup) {
    while (!wakeup.stopping()) {
      serve_observed();
      serve_grabbed();
      if (wakeup.take_regrab()) grab_hotkeys();
      if (x11::connection_lost(observe_.get()) || x11::connection_lost(grab_.get())) {
        return false;
      }
      if (XPending(observe_.get()) > 0 || XPending(grab_.get()) > 0) continue;
      std::array<pollfd, 3> fds = {{{ConnectionNumber(observe_.get()), POLLIN, 0},
                                    {ConnectionNumber(grab_.get()), POLLIN, 0},
                                    {wakeup.read_fd(), POLLIN, 0}}};
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[2].revents != 0) wakeup.drain();
      if ((fds[0].revents | fds[1].revents) & (POLLHUP | POLLERR)) return false;
    }
    return true;
  }

 private:
  Window root() const { return DefaultRootWindow(observe_.get()); }

  void select_raw_events() {
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> raw_bits{};
    XISetMask(raw_bits.data(), XI_RawKeyPress);
    XISetMask(raw_bits.data(), XI_RawKeyRelease);
    std::array<unsigned char, XIMaskLen(XI_LASTEVENT)> hierarchy_bits{};
    XISetMask(hierarchy_bits.data(), XI_HierarchyChanged);
    std::array<XIEventMask, 2> masks = {
        {{XIAllMasterDevices, static_cast<int>(raw_bits.size()), raw_bits.data()},
         {XIAllDevices, static_cast<int>(hierarchy_bits.size()), hierarchy_bits.data()}}};
    XISelectEvents(observe_.get(), root(), masks.data(), static_cast<int>(masks.size()));
    XSync(observe_.get(), False);
  }

  void read_keymap() {
    Display* display = observe_.get();
    int min_keycode = 0, max_keycode = 0;
    XDisplayKeycodes(display, &min_keycode, &max_keycode);
    vk_of_keycode_.fill(0);
    for (int keycode = min_keycode; keycode <= max_keycode && keycode < kKeycodes; ++keycode) {
      const KeySym keysym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(keycode), 0, 0);
      vk_of_keycode_[keycode] = vk_for_x11_key(keysym, static_cast<unsigned>(keycode));
    }
    XModifierKeymap* map = XGetModifierMapping(display);
    bits_.alt = modifier_bit_of(map, XKeysymToKeycode(display, XK_Alt_L), Mod1Mask);
    bits_.win = modifier_bit_of(map, XKeysymToKeycode(display, XK_Super_L), Mod4Mask);
    bits_.num_lock = modifier_bit_of(map, XKeysymToKeycode(display, XK_Num_Lock), Mod2Mask);
    if (map != nullptr) XFreeModifiermap(map);
  }

  // Slave devices carrying the "XTEST Device" property: their keys are simulated.
  void read_xtest_devices() {
    Display* display = observe_.get();
    xtest_devices_.clear();
    const Atom property = XInternAtom(display, "XTEST Device", False);
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
      Atom type = 0;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (XIGetProperty(display, devices[i].deviceid, property, 0, 1, False, AnyPropertyType,
                        &type, &format, &items, &after, &data) == Success &&
          data != nullptr) {
        if (items > 0 && format == 8 && data[0] != 0) xtest_devices_.insert(devices[i].deviceid);
        XFree(data);
      }
    }
    if (devices != nullptr) XIFreeDeviceInfo(devices);
  }

  unsigned modifier_bits(const Hotkey& hotkey) const {
    return (hotkey.ctrl ? ControlMask : 0u) | (hotkey.shift ? ShiftMask : 0u) |
           (hotkey.alt ? bits_.alt : 0u) | (hotkey.win ? bits_.win : 0u);
  }

  unsigned modifier_bit(Modifier modifier) const {
    switch (modifier) {
      case Modifier::Ctrl: return ControlMask;
      case Modifier::Shift: return ShiftMask;
      case Modifier::Alt: return bits_.alt;
      case Modifier::Win: return bits_.win;
    }
    return 0;
  }

  // The (keycode, modifier state) pairs whose press completes the hotkey: its key under all
  // its modifiers, or for a modifier-only hotkey each of its modifier keys under the others.
  std::vector<std::pair<int, unsigned>> completing_presses(const Hotkey& hotkey) const {
    std::vector<std::pair<int, unsigned>> presses;
    const unsigned all = modifier_bits(hotkey);
    for (int keycode = 0; keycode < kKeycodes; ++keycode) {
      if (vk_of_keycode_[keycode] == 0) continue;
      const KeyToken token = key_token_for_vk(vk_of_keycode_[keycode]);
      if (hotkey.key) {
        if (!token.modifier && token.key == *hotkey.key) presses.emplace_back(keycode, all);
      } else if (token.modifier && requires_modifier(hotkey, *token.modifier)) {
        presses.emplace_back(keycode, all & ~modifier_bit(*token.modifier));
      }
    }
    return presses;
  }

  // Grabs one hotkey's completing presses, with Caps Lock and Num Lock in any state; the
  // failure names the hotkey when another program holds one of them.
  std::optional<std::string> grab_hotkey(const Hotkey& hotkey) {
    Display* display = grab_.get();
    x11::ErrorTrap trap(display);
    const unsigned locks[] = {0u, LockMask, bits_.num_lock, LockMask | bits_.num_lock};
    for (const auto& [keycode, state] : completing_presses(hotkey)) {
      for (const unsigned lock : locks) {
        XGrabKey(display, keycode, state | lock, DefaultRootWindow(display), False,
                 GrabModeAsync, GrabModeSync);
      }
    }
    if (const auto error = trap.sync_and_take()) {
      return fmt::format("another program holds {}: {}", hotkey_label(hotkey),
                         x11::error_text(display, *error));
    }
    return std::nullopt;
  }

  // Replaces our grabs with those of the current hotkeys and reports the outcome.
  void grab_hotkeys() {
    Display* display = grab_.get();
    XUngrabKey(display, AnyKey, AnyModifier, DefaultRootWindow(display));
    const std::uint64_t version = setup_.controls->hotkeys_version();
    const ChordSettings settings = setup_.controls->snapshot();
    std::optional<std::string> conflict = grab_hotkey(settings.dictation);
    std::optional<std::string> paste_conflict = grab_hotkey(settings.paste);
    if (!conflict) conflict = std::move(paste_conflict);
    grabbed_ = {completing_presses(settings.dictation), completing_presses(settings.paste)};
    setup_.controls->mark_applied(version);
    // The keys are still observed, so the hotkeys work; only suppression is lost.
    setup_.status->set({.running = true, .error = std::move(conflict)});
  }

  // After a keymap change (typing remaps spare keycodes in batches) the grabs are redone only
  // when they would differ, so a burst of changes costs no window without suppression.
  void grab_hotkeys_if_keymap_moved_them() {
    const ChordSettings settings = setup_.controls->snapshot();
    if (grabbed_ != std::pair(completing_presses(settings.dictation),
                              completing_presses(settings.paste))) {
      grab_hotkeys();
    }
  }

  void serve_observed() {
    Display* display = observe_.get();
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      const bool has_data = event.type == GenericEvent &&
                            event.xcookie.extension == xi_opcode_ &&
                            XGetEventData(display, &event.xcookie);
      // One event that cannot be handled (out of memory) is dropped, and the listener goes on.
      try {
        serve_observed_event(event, has_data);
      } catch (const std::exception& error) {
        write_failure("an X event was dropped", error.what());
      } catch (...) {
        write_failure("an X event was dropped", "unknown error");
      }
      if (has_data) XFreeEventData(display, &event.xcookie);
    }
  }

  void serve_observed_event(XEvent& event, bool has_data) {
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      read_keymap();
      grab_hotkeys_if_keymap_moved_them();
      return;
    }
    if (!has_data) return;
    switch (event.xcookie.evtype) {
      case XI_RawKeyPress:
      case XI_RawKeyRelease: {
        const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
        if (raw->detail >= 0 && raw->detail < kKeycodes) {
          handle_key_event(state_, {vk_of_keycode_[raw->detail],
                                    event.xcookie.evtype == XI_RawKeyPress ? KeyDirection::Down
                                                                           : KeyDirection::Up,
                                    xtest_devices_.contains(raw->sourceid)});
        }
        break;
      }
      case XI_HierarchyChanged:
        read_xtest_devices();
        break;
      default:
        break;
    }
  }

  // A grab fired and froze the keyboard. The raw event of the same press was sent to the
  // observing connection before it; one round trip there brings it in, the matcher decides,
  // and the press is kept or given back to the focused window. Auto-repeats have no raw
  // event: they follow the first press, as the matcher's suppressed set records.
  void serve_grabbed() {
    Display* display = grab_.get();
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type != KeyPress) continue;
      XSync(observe_.get(), False);
      serve_observed();
      const unsigned keycode = event.xkey.keycode;
      const bool suppress =
          keycode < kKeycodes && state_.matcher.suppressed_keys().contains(vk_of_keycode_[keycode]);
      if (suppress) {
        // Let the other keys through at once instead of holding the keyboard until release.
        XUngrabKeyboard(display, event.xkey.time);
      } else {
        XAllowEvents(display, ReplayKeyboard, event.xkey.time);
      }
      XFlush(display);
    }
  }

  x11::DisplayPtr observe_;
  x11::DisplayPtr grab_;
  int xi_opcode_;
  ListenerSetup& setup_;
  ListenerState state_;
  std::array<std::uint16_t, kKeycodes> vk_of_keycode_{};
  ModifierBits bits_;
  std::set<int> xtest_devices_;
  using Presses = std::vector<std::pair<int, unsigned>>;
  std::pair<Presses, Presses> grabbed_;  // what grab_hotkeys last asked for
};

class X11KeyboardListener final : public KeyboardListener {
 public:
  explicit X11KeyboardListener(ListenerSetup setup)
      : setup_(std::move(setup)), wakeup_(std::make_shared<Wakeup>()) {
    setup_.controls->set_change_callback([wakeup = wakeup_] { wakeup->request_regrab(); });
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& error) {
      setup_.status->set({.running = false, .error = error.what()});
    }
  }

  ~X11KeyboardListener() override {
    setup_.controls->set_change_callback(nullptr);
    wakeup_->request_stop();
    if (thread_.joinable()) thread_.join();
  }

 private:
  // The thread's whole life: whatever fails in it ends up in the status, never outside it.
  void run() noexcept {
    try {
      set_current_thread_name("murmura-hotkey");
      serve();
    } catch (const std::exception& error) {
      report_stop(error.what());
    } catch (...) {
      report_stop("unknown error");
    }
  }

  void report_stop(const char* what) noexcept {
    try {
      fail(fmt::format("the keyboard listener stopped: {}", what));
    } catch (...) {
      write_failure("stopped", what);
    }
  }

  void serve() {
    if (!wakeup_->usable()) return fail("couldn't create the keyboard listener's wake-up pipe");
    auto observe = x11::open_display();
    if (!observe) return fail(observe.error());
    auto grab = x11::open_display();
    if (!grab) return fail(grab.error());
    int opcode = 0, first_event = 0, first_error = 0;
    int major = 2, minor = 2;
    if (!XQueryExtension(observe->get(), "XInputExtension", &opcode, &first_event,
                         &first_error) ||
        XIQueryVersion(observe->get(), &major, &minor) != Success ||
        std::pair(major, minor) < std::pair(2, 2)) {
      return fail(kNoXInput);
    }
    X11Session session(std::move(*observe), std::move(*grab), opcode, setup_);
    session.start();
    if (!session.run(*wakeup_)) return fail(kConnectionLost);
    setup_.status->set({.running = false, .error = std::nullopt});
  }

  void fail(const std::string& message) {
    setup_.status->set({.running = false, .error = message});
  }

  ListenerSetup setup_;
  std::shared_ptr<Wakeup> wakeup_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<KeyboardListener> start_keyboard_listener(ListenerSetup setup) {
  return std::make_unique<X11KeyboardListener>(std::move(setup));
}

}  // namespace wisp
