#include "desktop/x_display_x11.h"

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace wisp::x11 {

int handle_error(Display* display, XErrorEvent* event) noexcept;

namespace {

// The innermost trap of this thread; Xlib calls the error handler on the thread whose
// request failed (or that reads the reply), which is the thread that owns the connection.
thread_local ErrorTrap* innermost_trap = nullptr;

std::mutex lost_mutex;
std::set<Display*>& lost_displays() {
  // Never destroyed, like the pool: a connection may break or be given back while the program
  // exits.
  static auto* displays = new std::set<Display*>();
  return *displays;
}

// Xlib's handlers are called from C: nothing may be thrown through them.
int handle_io_error(Display*) noexcept {
  // Xlib calls the exit handler next; returning from both leaves the connection unusable but
  // the program running.
  return 0;
}

void handle_io_error_exit(Display* display, void*) noexcept {
  std::fputs("X server connection lost\n", stderr);
  try {
    std::lock_guard lock(lost_mutex);
    lost_displays().insert(display);
  } catch (...) {
    // Unrecorded, the connection looks alive; its next round trip fails the same way.
  }
}

void set_up_process_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    XInitThreads();
    XSetErrorHandler(handle_error);
    XSetIOErrorHandler(handle_io_error);
  });
}

// Idle lent connections with the display name each was opened for.
struct PooledDisplay {
  std::string name;
  DisplayPtr display;
};
constexpr std::size_t kPooledDisplays = 2;

std::mutex pool_mutex;
std::vector<PooledDisplay>& display_pool() {
  // Never destroyed: a connection may be given back while the program exits.
  static auto* pool = new std::vector<PooledDisplay>();
  return *pool;
}

std::string display_name() {
  const char* name = std::getenv("DISPLAY");
  return name == nullptr ? std::string() : std::string(name);
}

// Takes in what came while the connection was lent or idle, without waiting: a keyboard mapping
// that changed meanwhile is read again (a fresh connection would have read the new one), every
// other event is dropped.
void catch_up(Display* display) {
  while (!connection_lost(display) && XEventsQueued(display, QueuedAfterReading) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
  }
}

}  // namespace

int handle_error(Display* display, XErrorEvent* event) noexcept {
  for (ErrorTrap* trap = innermost_trap; trap != nullptr; trap = trap->outer_) {
    if (trap->display_ == display) {
      if (!trap->first_) trap->first_ = *event;
      return 0;
    }
  }
  char text[256] = {};
  XGetErrorText(display, event->error_code, text, sizeof text);
  std::fprintf(stderr, "X error: %s (request %d)\n", text, event->request_code);
  return 0;
}

void DisplayCloser::operator()(Display* display) const {
  {
    std::lock_guard lock(lost_mutex);
    lost_displays().erase(display);
  }
  XCloseDisplay(display);
}

Result<DisplayPtr> open_display() {
  set_up_process_once();
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    const char* session = std::getenv("XDG_SESSION_TYPE");
    if (std::getenv("WAYLAND_DISPLAY") != nullptr ||
        (session != nullptr && std::string_view(session) == "wayland")) {
      return fail(
          "no X11 display: this is a Wayland session without X11 access; global hotkeys and "
          "typing into other programs need an X11 session");
    }
    return fail("no X11 display: DISPLAY is not set");
  }
  Display* display = XOpenDisplay(name);
  if (display == nullptr) {
    return fail(fmt::format("no X11 display: cannot open {}", name));
  }
  XSetIOErrorExitHandler(display, handle_io_error_exit, nullptr);
  return DisplayPtr(display);
}

void DisplayLender::operator()(Display* display) const {
  DisplayPtr owned(display);
  if (connection_lost(display)) return;
  XSync(display, False);  // every request of the job answered
  catch_up(display);
  if (connection_lost(display)) return;
  std::lock_guard lock(pool_mutex);
  std::vector<PooledDisplay>& pool = display_pool();
  if (pool.size() < kPooledDisplays) pool.push_back({display_name(), std::move(owned)});
}

Result<LentDisplay> borrow_display() {
  const std::string name = display_name();
  for (;;) {
    DisplayPtr pooled;
    {
      std::lock_guard lock(pool_mutex);
      std::vector<PooledDisplay>& pool = display_pool();
      const auto found = std::find_if(pool.begin(), pool.end(),
                                      [&](const PooledDisplay& p) { return p.name == name; });
      if (found == pool.end()) break;
      pooled = std::move(found->display);
      pool.erase(found);
    }
    catch_up(pooled.get());  // a connection the server closed meanwhile reads as lost here
    if (!connection_lost(pooled.get())) return LentDisplay(pooled.release());
  }
  Result<DisplayPtr> opened = open_display();
  if (!opened) return fail(opened.error());
  return LentDisplay(opened->release());
}

bool connection_lost(Display* display) {
  std::lock_guard lock(lost_mutex);
  return lost_displays().count(display) != 0;
}

bool await_server(Display* display, std::chrono::steady_clock::time_point limit) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(limit - std::chrono::steady_clock::now());
  if (left.count() <= 0 || connection_lost(display)) return false;
  pollfd fd{ConnectionNumber(display), POLLIN, 0};
  (void)poll(&fd, 1, static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 5)));
  // A closed connection stays readable: waiting on it again would spin.
  if (fd.revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
  XEventsQueued(display, QueuedAfterReading);
  return !connection_lost(display);
}

ErrorTrap::ErrorTrap(Display* display) : display_(display), outer_(innermost_trap) {
  innermost_trap = this;
}

ErrorTrap::~ErrorTrap() {
  // Errors of requests sent inside the trap must still land in it.
  if (!connection_lost(display_)) XSync(display_, False);
  innermost_trap = outer_;
}

std::optional<XErrorEvent> ErrorTrap::sync_and_take() {
  if (!connection_lost(display_)) XSync(display_, False);
  return take();
}

std::optional<XErrorEvent> ErrorTrap::take() {
  auto first = first_;
  first_.reset();
  return first;
}

std::string error_text(Display* display, const XErrorEvent& error) {
  char text[256] = {};
  XGetErrorText(display, error.error_code, text, sizeof text);
  return text;
}

}  // namespace wisp::x11
