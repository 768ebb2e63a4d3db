// A small X11 window with a text field, for the insertion tests and benchmarks. Typed keys
// are appended as characters; Ctrl+V asks for the CLIPBOARD as UTF-8 and appends it. After
// every change the whole text is written to FILE (replaced atomically); once the window is
// mapped its id goes to FILE.ready. Every Ctrl+V press adds a line to FILE.pastes naming the
// modifiers that were down with it ("Control", "Control+Mod4"), so a test can tell a clean
// Ctrl+V from Ctrl+Win+V or Ctrl+Shift+V, which real applications treat differently.
//
//   wisp_x_test_window FILE [--title TITLE] [--ignore-paste] [--vanish-on-paste]
//     --ignore-paste     Ctrl+V does nothing (like a terminal)
//     --vanish-on-paste  Ctrl+V destroys the window and ends the program
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

#include "base/unicode_text.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

void write_file(const std::string& path, const std::string& contents) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << contents;
  }
  std::rename(temporary.c_str(), path.c_str());
}

bool is_modifier(KeySym sym) {
  return IsModifierKey(sym) || sym == XK_ISO_Level3_Shift || sym == XK_Super_L ||
         sym == XK_Super_R;
}

// The character a keysym stands for; 0 for keys that are not characters.
char32_t character_of(KeySym sym) {
  if (sym == XK_Return || sym == XK_KP_Enter) return U'\n';
  if (sym == XK_Tab) return U'\t';
  if ((sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff)) return static_cast<char32_t>(sym);
  if ((sym & 0xff000000) == 0x01000000) return static_cast<char32_t>(sym & 0x00ffffff);
  return 0;
}

// The modifiers of a key event's state, as "Shift+Control+Mod4".
std::string modifier_names(unsigned int state) {
  static constexpr const char* names[] = {"Shift", "Lock", "Control", "Mod1",
                                          "Mod2",  "Mod3", "Mod4",    "Mod5"};
  std::string out;
  for (unsigned int bit = 0; bit < 8; ++bit) {
    if (!(state & (1u << bit))) continue;
    if (!out.empty()) out += '+';
    out += names[bit];
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE [--title T] [--ignore-paste] [--vanish-on-paste]\n",
                 argv[0]);
    return 2;
  }
  const std::string file = argv[1];
  std::string title = "Wisp test window";
  bool ignore_paste = false, vanish_on_paste = false;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--title" && i + 1 < argc) title = argv[++i];
    if (arg == "--ignore-paste") ignore_paste = true;
    if (arg == "--vanish-on-paste") vanish_on_paste = true;
  }

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 100, 400,
                                            120, 1, 0, 0xffffff);
  const long pid = getpid();
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  XChangeProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()),
                  static_cast<int>(title.size()));
  XStoreName(display, window, "wisp-test-window");
  XSelectInput(display, window, KeyPressMask | StructureNotifyMask | FocusChangeMask);
  XMapRaised(display, window);

  const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
  const Atom paste_property = XInternAtom(display, "WISP_TEST_PASTE", False);
  std::string text;
  write_file(file, text);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    switch (event.type) {
      case MapNotify:
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        write_file(file + ".ready", std::to_string(window));
        break;
      case MappingNotify:
        // Typing lends keys new meanings; read them before the next key.
        XRefreshKeyboardMapping(&event.xmapping);
        break;
      case KeyPress: {
        char ignored[16];
        KeySym sym = NoSymbol;
        XLookupString(&event.xkey, ignored, sizeof ignored, &sym, nullptr);
        if (is_modifier(sym)) break;
        if (event.xkey.state & ControlMask) {
          if (sym != XK_v && sym != XK_V) break;
          std::ofstream(file + ".pastes", std::ios::app)
              << modifier_names(event.xkey.state) << '\n';
          if (vanish_on_paste) {
            XDestroyWindow(display, window);
            XCloseDisplay(display);
            return 0;
          }
          if (!ignore_paste) {
            XConvertSelection(display, clipboard, utf8, paste_property, window,
                              event.xkey.time);
          }
          break;
        }
        if (const char32_t c = character_of(sym)) {
          wisp::append_utf8(text, c);
          write_file(file, text);
        }
        break;
      }
      case SelectionNotify: {
        if (event.xselection.property == None) break;
        Atom type;
        int format;
        unsigned long count, remaining;
        unsigned char* data = nullptr;
        XGetWindowProperty(display, window, paste_property, 0, 1 << 24, True, AnyPropertyType,
                           &type, &format, &count, &remaining, &data);
        if (data != nullptr) {
          text.append(reinterpret_cast<const char*>(data), count);
          XFree(data);
          write_file(file, text);
        }
        break;
      }
      default:
        break;
    }
  }
}
