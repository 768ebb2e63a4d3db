/*
 * Answers questions about X11 top-level windows through Xlib: which one is active, whose process
 * made it, what its title says, and how to bring it to the front. Property reads go through
 * read_property, which holds an ErrorTrap and syncs, so a window that vanished yields a failed
 * read instead of a logged error. active_window prefers the window manager's _NET_ACTIVE_WINDOW
 * and falls back to the input focus, walked up to a child of the root, only when no manager
 * publishes it. activate_window uses the same published flag to choose between a client message to
 * the manager and raising and focusing the window itself.
 */
#include "desktop/x_windows_x11.h"

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>

namespace wisp::x11 {
namespace {

// XGetWindowProperty's answer, freed with XFree.
struct Property {
  Atom type = None;
  int format = 0;
  // Counts items of `format` bits, not bytes; Xlib hands format-32 items back as longs, which is
  // why readers cast data to unsigned long.
  unsigned long count = 0;
  unsigned char* data = nullptr;
  ~Property() {
    if (data != nullptr) XFree(data);
  }
};

bool read_property(Display* display, Window window, Atom name, Atom type, Property& out) {
  unsigned long remaining = 0;
  ErrorTrap trap(display);
  // Asks for up to 1 << 20 32-bit units from offset 0; a property of a different type is answered
  // with no items, which the count test below rejects.
  const int status = XGetWindowProperty(display, window, name, 0, 1 << 20, False, type, &out.type,
                                        &out.format, &out.count, &remaining, &out.data);
  // The sync makes a BadWindow from a vanished window reach the trap before the answer is judged;
  // an error, a missing property and an empty one all read as false.
  return status == Success && !trap.sync_and_take() && out.data != nullptr && out.count > 0;
}

// A window manager that follows the desktop conventions names itself on the root window.
bool window_manager_running(Display* display) {
  Property property;
  return read_property(display, DefaultRootWindow(display),
                       XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW,
                       property);
}

// `published` tells whether the window manager keeps _NET_ACTIVE_WINDOW; it may be absent while
// nothing is active (the input focus then sits on the manager's own window, no application).
std::optional<Window> net_active_window(Display* display, bool& published) {
  const Atom atom = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  Property property;
  const bool present =
      read_property(display, DefaultRootWindow(display), atom, XA_WINDOW, property);
  // A supporting-WM marker counts as publishing even when _NET_ACTIVE_WINDOW is absent, so
  // active_window then answers none instead of guessing from the focus.
  published = present || window_manager_running(display);
  if (!present || property.format != 32) return std::nullopt;
  const Window window = static_cast<Window>(reinterpret_cast<unsigned long*>(property.data)[0]);
  if (window == None) return std::nullopt;
  return window;
}

std::optional<Window> top_level_of(Display* display, Window window) {
  const Window root = DefaultRootWindow(display);
  ErrorTrap trap(display);
  for (;;) {
    Window parent_root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, window, &parent_root, &parent, &children, &count)) {
      return std::nullopt;
    }
    if (children != nullptr) XFree(children);
    // Stops at the child of the root, which under a reparenting manager may be the frame around
    // the client; for focus w3 with parent w2 whose parent is the root, w2 is returned.
    if (parent == root || parent == None) break;
    window = parent;
  }
  // Errors are checked once, after the walk; a window that vanished during the walk discards the
  // whole answer.
  if (trap.sync_and_take()) return std::nullopt;
  return window;
}

}  // namespace

std::optional<Window> active_window(Display* display) {
  bool published = false;
  if (auto window = net_active_window(display, published)) {
    // A published window that no longer exists answers none rather than falling back to the focus.
    if (window_exists(display, *window)) return window;
    return std::nullopt;
  }
  if (published) return std::nullopt;
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  // PointerRoot and the root itself mean the focus rests on no application window.
  if (focus == None || focus == PointerRoot || focus == DefaultRootWindow(display)) {
    return std::nullopt;
  }
  return top_level_of(display, focus);
}

bool window_exists(Display* display, Window window) {
  XWindowAttributes attributes;
  ErrorTrap trap(display);
  const Status status = XGetWindowAttributes(display, window, &attributes);
  // A trapped error and a zero status both read as gone.
  return !trap.sync_and_take() && status != 0;
}

std::optional<std::uint64_t> window_process_id(Display* display, Window window) {
  Property property;
  if (read_property(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL,
                    property) &&
      property.format == 32) {
    // When _NET_WM_PID is missing, the XRes extension asks the server for the process id of the
    // client that created the window.
    return reinterpret_cast<unsigned long*>(property.data)[0];
  }
  int event_base = 0, error_base = 0;
  if (!XResQueryExtension(display, &event_base, &error_base)) return std::nullopt;
  XResClientIdSpec wanted{window, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* values = nullptr;
  ErrorTrap trap(display);
  if (XResQueryClientIds(display, 1, &wanted, &count, &values) != Success) return std::nullopt;
  std::optional<std::uint64_t> pid;
  for (long i = 0; i < count; ++i) {
    const pid_t found = XResGetClientPid(&values[i]);
    // Values without a positive pid are skipped; if several carry one, the last wins.
    if (found > 0) pid = static_cast<std::uint64_t>(found);
  }
  XResClientIdsDestroy(count, values);
  if (trap.sync_and_take()) return std::nullopt;
  return pid;
}

std::string window_title(Display* display, Window window) {
  Property property;
  if (read_property(display, window, XInternAtom(display, "_NET_WM_NAME", False),
                    XInternAtom(display, "UTF8_STRING", False), property) &&
      property.format == 8) {
    // Format 8 makes count the byte length, so the title is built without relying on a terminator.
    return std::string(reinterpret_cast<const char*>(property.data), property.count);
  }
  XTextProperty text{};
  {
    ErrorTrap trap(display);
    if (!XGetWMName(display, window, &text) || trap.sync_and_take() || text.value == nullptr) {
      return {};
    }
  }
  std::string title;
  char** list = nullptr;
  int count = 0;
  // A non-negative return is success or a count of characters that could not be converted; only
  // the first string of the list is kept.
  if (Xutf8TextPropertyToTextList(display, &text, &list, &count) >= Success && list != nullptr) {
    if (count > 0) title = list[0];
    XFreeStringList(list);
  }
  XFree(text.value);
  return title;
}

void activate_window(Display* display, Window window) {
  // Already active: nothing is sent, so the focus is left undisturbed.
  if (active_window(display) == window) return;
  // net_active_window is called only for its published flag, which decides between asking the
  // manager and acting directly.
  bool managed = false;
  (void)net_active_window(display, managed);
  {
    ErrorTrap trap(display);
    if (managed) {
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
      event.xclient.format = 32;
      event.xclient.data.l[0] = 2;  // from a pager: the request the user made elsewhere
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(display, DefaultRootWindow(display), False,
                 SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
      XMapRaised(display, window);
      // The window is mapped and raised first, because X refuses to focus an unviewable window.
      XSetInputFocus(display, window, RevertToParent, CurrentTime);
    }
    // A failed request, such as a window that vanished, ends the call without waiting.
    if (trap.sync_and_take()) return;
  }
  // The window manager acts asynchronously; keys sent before it did would go elsewhere.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
  // Polls every 2 ms for at most 150 ms; on timeout it returns silently, so the caller cannot tell
  // whether the activation took effect.
  while (std::chrono::steady_clock::now() < limit) {
    if (active_window(display) == window) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::string process_executable(std::uint64_t process_id) {
  std::error_code error;
  const auto path =
      std::filesystem::read_symlink("/proc/" + std::to_string(process_id) + "/exe", error);
  // A process that has exited, or one this process may not inspect, gives an error and so an empty
  // path.
  if (error) return {};
  return path.string();
}

}  // namespace wisp::x11
