// Insertion on X11: the general route only (X11 has no edit controls to read), the clipboard
// served by the process's selection server, Ctrl+V and typing injected with XTest.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "base/unicode_text.h"
#include "insert/clipboard_owner_thread.h"
#include "insert/selection_server_x11.h"
#include "insert/system_insertion.h"

namespace wisp {
using InsertStatus = Status;
}

#include "desktop/x_windows_x11.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace wisp {
namespace {

using namespace std::chrono_literals;
using x11::SelectionServer;

// Keycodes a typing batch may borrow; clients read a changed keymap late, so characters are
// typed in batches that each fit the borrowed keycodes, with pauses around every remap. The
// borrowed keycodes keep their last meaning afterwards: no keyboard has those keys, and a
// program still catching up on the last batch would otherwise find them empty and drop its
// characters.
constexpr std::size_t kMaxBorrowedKeycodes = 19;
constexpr auto kAfterRemap = 20ms;
constexpr auto kAfterBatch = 100ms;
constexpr auto kClipboardReadLimit = 500ms;
constexpr auto kClipboardManagerPause = 50ms;
constexpr auto kClipboardPiecesLimit = 2s;

constexpr KeySym kUnicodeKeysyms = 0x01000000;

// The keysym a layout would put on a key for the character.
KeySym keysym_of(char32_t c) {
  if (c == U'\n') return XK_Return;
  if (c == U'\t') return XK_Tab;
  if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff)) return c;
  return kUnicodeKeysyms | c;
}

// The keysym a lent key carries: always the Unicode form, which real layouts do not use for
// Latin-1, so a later typing recognises its own lent keys.
KeySym lent_keysym_of(char32_t c) {
  if (c == U'\n' || c == U'\t') return keysym_of(c);
  return kUnicodeKeysyms | c;
}

bool is_unicode_keysym(KeySym sym) { return (sym & 0xff000000) == kUnicodeKeysyms; }

// What the clipboard offered when the insertion looked at it.
struct ClipboardContents {
  ClipboardText text;
  bool image = false;
};

class X11Desktop final : public InsertionDesktop {
 public:
  X11Desktop() {
    if (auto display = x11::borrow_display()) display_ = std::move(*display);
  }

  bool release_held_modifiers() override {
    if (!display_) return false;
    Display* display = display_.get();
    char keys[32];
    XQueryKeymap(display, keys);
    bool any = false;
    for (const KeySym modifier : {XK_Control_L, XK_Control_R, XK_Alt_L, XK_Alt_R, XK_Shift_L,
                                  XK_Shift_R, XK_Super_L, XK_Super_R}) {
      const KeyCode code = XKeysymToKeycode(display, modifier);
      if (code == 0 || !(keys[code / 8] & (1 << (code % 8)))) continue;
      XTestFakeKeyEvent(display, code, False, CurrentTime);
      any = true;
    }
    if (any) XSync(display, False);
    return any;
  }

  // Once XSync returns, the server has taken the key-ups, and every client receives them before
  // the keys sent after them (the paste's Ctrl+V among them): there is nothing to wait for.
  std::chrono::milliseconds modifier_release_pause() const override {
    return std::chrono::milliseconds(0);
  }

  std::optional<WindowHandle> foreground_window_of_other_process() override {
    if (!display_) return std::nullopt;
    const auto window = x11::active_window(display_.get());
    if (!window) return std::nullopt;
    const auto pid = x11::window_process_id(display_.get(), *window);
    if (pid && *pid == static_cast<std::uint64_t>(getpid())) return std::nullopt;
    return *window;
  }

  bool window_exists(WindowHandle window) override {
    return display_ && x11::window_exists(display_.get(), window);
  }

  std::optional<ControlHandle> edit_like_control(WindowHandle) override { return std::nullopt; }
  std::string control_text(ControlHandle) override { return {}; }
  void replace_selection(ControlHandle, std::string_view) override {}
  void paste_into(ControlHandle) override {}

  ClipboardText clipboard_text() override { return contents().text; }
  bool clipboard_holds_image_without_text() override {
    const ClipboardContents& now = contents();
    return now.image && now.text.state != ClipboardText::State::text;
  }

  InsertStatus write_clipboard(std::string_view text) override {
    if (!SelectionServer::instance().own(std::string(text))) {
      return fail("couldn't write the clipboard");
    }
    return {};
  }

  InsertStatus restore_clipboard(const std::optional<std::string>& previous) override {
    SelectionServer& server = SelectionServer::instance();
    // The user copied something meanwhile: that is the clipboard now.
    if (!server.owns()) return {};
    if (!previous) {
      server.disown();
      return {};
    }
    return server.own(*previous);
  }

  Result<std::unique_ptr<ClipboardOwner>> start_clipboard_owner(
      std::string text, std::optional<WindowHandle> reader) override {
    return start_clipboard_owner_thread(
        [text = std::move(text), reader]() -> std::unique_ptr<ClipboardPublisher> {
          return std::make_unique<Publisher>(text, reader);
        },
        steady_clock());
  }

  void bring_to_front(WindowHandle window) override {
    if (display_) x11::activate_window(display_.get(), window);
  }

  bool send_ctrl_v() override {
    if (!display_) return false;
    Display* display = display_.get();
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode v = XKeysymToKeycode(display, XK_v);
    if (control == 0 || v == 0) return false;
    int sent = 0;
    sent += XTestFakeKeyEvent(display, control, True, CurrentTime) ? 1 : 0;
    sent += XTestFakeKeyEvent(display, v, True, CurrentTime) ? 1 : 0;
    sent += XTestFakeKeyEvent(display, v, False, CurrentTime) ? 1 : 0;
    sent += XTestFakeKeyEvent(display, control, False, CurrentTime) ? 1 : 0;
    XSync(display, False);
    return sent == 4;
  }

  bool type_text(std::string_view text) override {
    if (!display_) return false;
    Typist typist(display_.get());
    return typist.type(decode_utf8(text));
  }

  void diagnostic(std::string_view line) override {
    std::string out(line);
    out += '\n';
    (void)!::write(STDERR_FILENO, out.data(), out.size());
  }

 private:
  // Paste publication through the selection server; "read" is a request for the text made
  // after the keys were sent. A clipboard manager reads every new clipboard within moments of
  // its change, and such a read after the keys would pass for the paste. Where the server
  // tells who reads, a read by the target window's own program counts at once and the keys go
  // out without delay; any other read counts only once that moment has passed. Elsewhere the
  // keys wait for the moment.
  class Publisher final : public ClipboardPublisher {
   public:
    Publisher(std::string text, std::optional<WindowHandle> reader)
        : text_(std::move(text)),
          reader_(SelectionServer::instance().knows_readers() ? reader : std::nullopt) {}

    InsertStatus publish() override {
      SelectionServer& server = SelectionServer::instance();
      const SelectionServer::Reads before = server.reads_by(reader_.value_or(0));
      if (InsertStatus owned = server.own(text_); !owned) return owned;
      std::lock_guard lock(mutex_);
      if (reader_) {
        manager_moment_end_ = std::chrono::steady_clock::now() + kClipboardManagerPause;
        seen_ = before;
        return {};
      }
      (void)server.wait_for_read(before.all, kClipboardManagerPause);
      seen_ = server.reads_by(0);
      any_reader_ = true;
      return {};
    }

    bool serve(std::chrono::milliseconds limit) override {
      SelectionServer& server = SelectionServer::instance();
      SelectionServer::Reads seen;
      bool any = false;
      auto wait = limit;
      {
        std::lock_guard lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        if (!any_reader_ && now >= manager_moment_end_) {
          // Reads in the manager's moment stay ambiguous: only later ones count.
          any_reader_ = true;
          seen_.all = std::max(seen_.all, server.reads_by(0).all);
        }
        if (!any_reader_) {
          wait = std::min(limit, std::chrono::ceil<std::chrono::milliseconds>(
                                     manager_moment_end_ - now));
        }
        seen = seen_;
        any = any_reader_;
      }
      if (!reader_) return server.wait_for_read(seen.all, wait);
      return server.wait_for_read_by(*reader_, seen, any, wait);
    }

    void keys_sent() override {
      std::lock_guard lock(mutex_);
      seen_ = SelectionServer::instance().reads_by(reader_.value_or(0));
    }

   private:
    const std::string text_;
    const std::optional<WindowHandle> reader_;
    std::mutex mutex_;  // guards the counts below, shared with the inserting thread
    SelectionServer::Reads seen_;
    bool any_reader_ = false;
    std::chrono::steady_clock::time_point manager_moment_end_;
  };

  // Types by lending spare keycodes to the needed keysyms, batch by batch.
  class Typist {
   public:
    explicit Typist(Display* display) : display_(display) {
      XDisplayKeycodes(display, &min_code_, &max_code_);
      int per_code = 0;
      KeySym* map = XGetKeyboardMapping(display, static_cast<KeyCode>(min_code_),
                                        max_code_ - min_code_ + 1, &per_code);
      if (map == nullptr) return;
      XModifierKeymap* modifiers = XGetModifierMapping(display);
      for (int code = max_code_; code >= min_code_ && spare_.size() < kMaxBorrowedKeycodes;
           --code) {
        const KeySym* syms = map + (code - min_code_) * per_code;
        if (is_spare(syms, per_code) && !is_modifier(modifiers, code)) {
          spare_.push_back(static_cast<KeyCode>(code));
        }
      }
      if (modifiers != nullptr) XFreeModifiermap(modifiers);
      XFree(map);
      shift_ = XKeysymToKeycode(display, XK_Shift_L);
    }

    bool type(const std::u32string& text) {
      XkbStateRec state{};
      XkbGetState(display_, XkbUseCoreKbd, &state);
      const bool caps_locked = state.locked_mods & LockMask;
      if (caps_locked) XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, 0);
      const bool complete = type_batches(text);
      if (caps_locked) XkbLockModifiers(display_, XkbUseCoreKbd, LockMask, LockMask);
      XSync(display_, False);
      return complete;
    }

   private:
    // A keycode without symbols, or one an earlier typing lent: the same Unicode keysym on
    // every level, which layouts do not do for a real key.
    static bool is_spare(const KeySym* syms, int count) {
      const KeySym first = syms[0];
      if (first != NoSymbol && !is_unicode_keysym(first)) return false;
      return std::all_of(syms, syms + count,
                         [&](KeySym sym) { return sym == NoSymbol || sym == first; });
    }

    static bool is_modifier(const XModifierKeymap* modifiers, int code) {
      if (modifiers == nullptr) return true;
      const int count = 8 * modifiers->max_keypermod;
      return std::any_of(modifiers->modifiermap, modifiers->modifiermap + count,
                         [&](KeyCode bound) { return bound == code; });
    }

    struct Stroke {
      KeyCode code;
      bool shift;
    };

    // A keysym already on a key at the first or shifted level of the first group; not on a
    // key this typing may lend to another character.
    std::optional<Stroke> existing_key(KeySym sym) const {
      const KeyCode code = XKeysymToKeycode(display_, sym);
      if (code == 0 || std::find(spare_.begin(), spare_.end(), code) != spare_.end()) {
        return std::nullopt;
      }
      if (XkbKeycodeToKeysym(display_, code, 0, 0) == sym) return Stroke{code, false};
      if (shift_ != 0 && XkbKeycodeToKeysym(display_, code, 0, 1) == sym) {
        return Stroke{code, true};
      }
      return std::nullopt;
    }

    bool type_batches(const std::u32string& text) {
      std::vector<Stroke> batch;
      std::map<KeySym, KeyCode> lent;
      for (const char32_t c : text) {
        if (const auto stroke = existing_key(keysym_of(c))) {
          batch.push_back(*stroke);
          continue;
        }
        if (spare_.empty()) return false;
        const KeySym sym = lent_keysym_of(c);
        auto found = lent.find(sym);
        if (found == lent.end()) {
          if (lent.size() == spare_.size()) {
            if (!send_batch(batch, lent)) return false;
            batch.clear();
            lent.clear();
          }
          found = lent.emplace(sym, spare_[lent.size()]).first;
        }
        batch.push_back(Stroke{found->second, false});
      }
      return send_batch(batch, lent);
    }

    // One character per lent keycode, on both levels: a keymap change that also changes a
    // key's levels reaches some programs only in part.
    bool send_batch(const std::vector<Stroke>& batch, const std::map<KeySym, KeyCode>& lent) {
      for (const auto& [sym, code] : lent) {
        KeySym both_levels[2] = {sym, sym};
        XChangeKeyboardMapping(display_, code, 2, both_levels, 1);
      }
      if (!lent.empty()) {
        XSync(display_, False);
        std::this_thread::sleep_for(kAfterRemap);
      }
      bool complete = true;
      for (const Stroke& stroke : batch) {
        if (stroke.shift) complete &= XTestFakeKeyEvent(display_, shift_, True, CurrentTime) != 0;
        complete &= XTestFakeKeyEvent(display_, stroke.code, True, CurrentTime) != 0;
        complete &= XTestFakeKeyEvent(display_, stroke.code, False, CurrentTime) != 0;
        if (stroke.shift) complete &= XTestFakeKeyEvent(display_, shift_, False, CurrentTime) != 0;
      }
      XSync(display_, False);
      // The receiving program must have read these keys' meaning before they change again.
      if (!lent.empty()) std::this_thread::sleep_for(kAfterBatch);
      return complete;
    }

    Display* display_;
    int min_code_ = 0;
    int max_code_ = 0;
    std::vector<KeyCode> spare_;
    KeyCode shift_ = 0;
  };

  // The clipboard as it was when first asked: its offered targets, and its text if any.
  const ClipboardContents& contents() {
    if (!contents_) contents_ = read_clipboard();
    return *contents_;
  }

  ClipboardContents read_clipboard() {
    ClipboardContents result;
    if (!display_) return result;
    Display* display = display_.get();
    SelectionServer& server = SelectionServer::instance();
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Window owner = XGetSelectionOwner(display, clipboard);
    if (owner == None) return result;
    if (owner == server.window()) {
      if (auto text = server.text()) result.text = ClipboardText::of(std::move(*text));
      return result;
    }
    const Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display, window, PropertyChangeMask);  // for texts that come in pieces
    result = read_owned_clipboard(window, clipboard);
    XDestroyWindow(display, window);
    XSync(display, False);
    return result;
  }

  // Any doubt (no answer in time, a refusal, a transfer too large to take in one piece) makes
  // the clipboard unreadable rather than empty: we would not be able to put it back.
  ClipboardContents read_owned_clipboard(Window window, Atom clipboard) {
    Display* display = display_.get();
    ClipboardContents result;
    const auto targets = convert(window, clipboard, XInternAtom(display, "TARGETS", False));
    if (!targets || targets->format != 32) {
      result.text = ClipboardText::unreadable();
      return result;
    }
    std::vector<std::string> names;
    {
      const Atom* atoms = reinterpret_cast<const Atom*>(targets->data.data());
      for (std::size_t i = 0; i < targets->data.size() / sizeof(Atom); ++i) {
        char* name = XGetAtomName(display, atoms[i]);
        if (name == nullptr) continue;
        names.emplace_back(name);
        XFree(name);
      }
    }
    const auto offers = [&](std::string_view target) {
      return std::find(names.begin(), names.end(), target) != names.end();
    };
    result.image = std::any_of(names.begin(), names.end(),
                               [](const std::string& n) { return n.starts_with("image/"); });
    for (const char* target : {"UTF8_STRING", "text/plain;charset=utf-8", "STRING"}) {
      if (!offers(target)) continue;
      const auto text = convert(window, clipboard, XInternAtom(display, target, False));
      if (!text || text->format != 8) {
        result.text = ClipboardText::unreadable();
        return result;
      }
      std::string bytes(text->data.begin(), text->data.end());
      if (std::string_view(target) == "STRING") {
        std::string utf8;
        for (const unsigned char c : bytes) append_utf8(utf8, c);
        bytes = std::move(utf8);
      }
      result.text = ClipboardText::of(std::move(bytes));
      break;
    }
    return result;
  }

  struct Converted {
    int format = 0;
    std::vector<unsigned char> data;
  };

  // Asks the owner for the selection as `target` and waits for its answer.
  std::optional<Converted> convert(Window window, Atom selection, Atom target) {
    Display* display = display_.get();
    const Atom property = XInternAtom(display, "WISP_CLIPBOARD_READ", False);
    XConvertSelection(display, selection, target, property, window, CurrentTime);
    XFlush(display);
    const auto limit = std::chrono::steady_clock::now() + kClipboardReadLimit;
    XEvent event;
    while (!XCheckTypedWindowEvent(display, window, SelectionNotify, &event)) {
      if (!x11::await_server(display, limit)) return std::nullopt;
    }
    if (event.xselection.property == None) return std::nullopt;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display, window, property, 0, 1 << 24, True, AnyPropertyType, &type, &format,
                       &count, &remaining, &data);
    if (data == nullptr) return std::nullopt;
    Converted converted;
    const bool incremental = type == XInternAtom(display, "INCR", False);
    if (!incremental) {
      converted.format = format;
      const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
      converted.data.assign(data, data + count * unit);
    }
    XFree(data);
    // Large texts come in pieces. The transfer is taken to its end: an owner left waiting in
    // the middle may fail and take the user's clipboard with it.
    if (incremental) return receive_pieces(window, property);
    if (converted.format == 0) return std::nullopt;
    return converted;
  }

  // Each piece is a new value of the property, which we delete to ask for the next; an empty
  // piece ends the transfer.
  std::optional<Converted> receive_pieces(Window window, Atom property) {
    Display* display = display_.get();
    Converted converted;
    const auto limit = std::chrono::steady_clock::now() + kClipboardPiecesLimit;
    for (;;) {
      XEvent event;
      if (!XCheckTypedWindowEvent(display, window, PropertyNotify, &event)) {
        if (!x11::await_server(display, limit)) return std::nullopt;
        continue;
      }
      if (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue) {
        continue;
      }
      Atom type = None;
      int format = 0;
      unsigned long count = 0, remaining = 0;
      unsigned char* data = nullptr;
      XGetWindowProperty(display, window, property, 0, 1 << 24, True, AnyPropertyType, &type,
                         &format, &count, &remaining, &data);
      // An event from before (the announcement itself) finds the property gone already.
      if (type == None) {
        if (data != nullptr) XFree(data);
        continue;
      }
      if (data == nullptr) return std::nullopt;
      const std::size_t unit = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
      converted.data.insert(converted.data.end(), data, data + count * unit);
      converted.format = format;
      XFree(data);
      XFlush(display);
      if (count == 0) return converted;
    }
  }

  x11::LentDisplay display_;
  std::optional<ClipboardContents> contents_;
};

class X11ForegroundQuery final : public ForegroundWindowQuery {
 public:
  // One connection is opened now and given back to the pool, so that the first press does not
  // wait for a connection's set-up.
  X11ForegroundQuery() { (void)x11::borrow_display(); }

  std::optional<WindowHandle> foreground_window_of_other_process() override {
    // A lent connection per call: the callers are several threads.
    X11Desktop desktop;
    return desktop.foreground_window_of_other_process();
  }
};

}  // namespace

std::unique_ptr<InsertionDesktop> make_system_insertion_desktop() {
  return std::make_unique<X11Desktop>();
}

std::unique_ptr<ForegroundWindowQuery> make_system_foreground_query() {
  return std::make_unique<X11ForegroundQuery>();
}

InsertStatus write_system_clipboard(std::string_view text) {
  if (!SelectionServer::instance().own(std::string(text))) {
    return fail("couldn't write the clipboard");
  }
  return {};
}

bool wait_until_clipboard_taken(std::chrono::milliseconds limit) {
  return SelectionServer::instance().wait_until_lost(limit);
}

}  // namespace wisp
