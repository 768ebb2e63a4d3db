#include "insert/selection_server_x11.h"

#include <poll.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "base/thread_name.h"
#include "base/unicode_text.h"
#include "desktop/x_display_x11.h"

#include <X11/Xatom.h>
#include <X11/extensions/XRes.h>

namespace wisp::x11 {

struct SelectionServer::State {
  // Set once at start, read-only afterwards.
  std::optional<std::string> start_failure;
  Window window = None;
  int wake_pipe[2] = {-1, -1};
  // The bits of a resource id that the X server hands out within one client; zero when the
  // server did not tell, and reads cannot be told apart by the program that made them.
  std::uint64_t resource_mask = 0;

  mutable std::mutex mutex;  // guards everything below
  mutable std::condition_variable changed;
  std::deque<std::function<void()>> commands;
  // The serving thread ended (its connection was lost): commands are refused from then on.
  bool dead = false;
  bool owned = false;
  std::string text;
  Time owned_since = CurrentTime;
  std::uint64_t reads = 0;
  // Text reads by each client, keyed by its resource base.
  std::map<std::uint64_t, std::uint64_t> reads_by_client;
};

namespace {

struct Atoms {
  Atom clipboard, targets, timestamp, utf8, text_plain, string, stamp_property;
  explicit Atoms(Display* display)
      : clipboard(XInternAtom(display, "CLIPBOARD", False)),
        targets(XInternAtom(display, "TARGETS", False)),
        timestamp(XInternAtom(display, "TIMESTAMP", False)),
        utf8(XInternAtom(display, "UTF8_STRING", False)),
        text_plain(XInternAtom(display, "text/plain;charset=utf-8", False)),
        string(XA_STRING),
        stamp_property(XInternAtom(display, "WISP_SELECTION_TIME", False)) {}
};

using namespace std::chrono_literals;

// How long the X server gets to report a property change of ours, and a caller to get its
// command done by the serving thread (which includes that wait).
constexpr auto kServerAnswerLimit = 1s;
constexpr auto kCommandLimit = 3s;

std::string latin1_of(std::string_view utf8) {
  std::string out;
  for (const char32_t c : decode_utf8(utf8)) out.push_back(c < 0x100 ? static_cast<char>(c) : '?');
  return out;
}

class Server {
 public:
  Server(SelectionServer::State& state, DisplayPtr display)
      : state_(state), display_(std::move(display)), atoms_(display_.get()) {}

  void run() {
    try {
      serve();
    } catch (...) {
      end();
    }
  }

 private:
  void serve() {
    set_current_thread_name("wisp-selection");
    Display* display = display_.get();
    for (;;) {
      while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        handle(event);
      }
      run_commands();
      if (connection_lost(display)) {
        end();
        return;
      }
      // A command's round trips may have queued a request: serve it before sleeping.
      if (XQLength(display) > 0) continue;
      pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {state_.wake_pipe[0], POLLIN, 0}};
      poll(fds, 2, -1);
      if (fds[1].revents & POLLIN) {
        char drain[64];
        (void)!read(state_.wake_pipe[0], drain, sizeof drain);
      }
    }
  }

 public:
  SelectionStatus own(std::string text) {
    Display* display = display_.get();
    // A selection is taken at a real server time, which a property change on our own window
    // reports.
    XChangeProperty(display, state_.window, atoms_.stamp_property, XA_STRING, 8, PropModeAppend,
                    nullptr, 0);
    XFlush(display);
    const std::optional<Time> time = property_change_time();
    if (!time) return fail("couldn't own the clipboard: the X server did not answer");
    return take(std::move(text), *time);
  }

  SelectionStatus take(std::string text, Time time) {
    Display* display = display_.get();
    XSetSelectionOwner(display, atoms_.clipboard, state_.window, time);
    if (XGetSelectionOwner(display, atoms_.clipboard) != state_.window) {
      return fail("couldn't publish the transcript");
    }
    {
      std::lock_guard lock(state_.mutex);
      state_.owned = true;
      state_.text = std::move(text);
      state_.owned_since = time;
    }
    state_.changed.notify_all();
    return {};
  }

  void disown() {
    Display* display = display_.get();
    if (XGetSelectionOwner(display, atoms_.clipboard) == state_.window) {
      XSetSelectionOwner(display, atoms_.clipboard, None, CurrentTime);
      XSync(display, False);
    }
    lose();
  }

 private:
  // Waits a bounded time for our own property change, serving other events meanwhile.
  std::optional<Time> property_change_time() {
    Display* display = display_.get();
    const auto limit = std::chrono::steady_clock::now() + kServerAnswerLimit;
    for (;;) {
      XEvent event;
      if (XCheckWindowEvent(display, state_.window, PropertyChangeMask, &event)) {
        if (event.xproperty.atom == atoms_.stamp_property) return event.xproperty.time;
        continue;
      }
      if (connection_lost(display) || !await_server(display, limit)) return std::nullopt;
    }
  }

  // The connection is gone: nobody can be served any more, and nothing waits for us.
  void end() {
    std::deque<std::function<void()>> refused;
    {
      std::lock_guard lock(state_.mutex);
      state_.dead = true;
      state_.owned = false;
      state_.text.clear();
      refused.swap(state_.commands);
    }
    state_.changed.notify_all();
    // Dropping a queued task breaks its promise, which wakes its caller with a failure.
    refused.clear();
  }

  void run_commands() {
    for (;;) {
      std::function<void()> command;
      {
        std::lock_guard lock(state_.mutex);
        if (state_.commands.empty()) return;
        command = std::move(state_.commands.front());
        state_.commands.pop_front();
      }
      command();
    }
  }

  void lose() {
    {
      std::lock_guard lock(state_.mutex);
      state_.owned = false;
      state_.text.clear();
    }
    state_.changed.notify_all();
  }

  void handle(const XEvent& event) {
    if (event.type == SelectionClear && event.xselectionclear.selection == atoms_.clipboard) {
      lose();
    } else if (event.type == SelectionRequest) {
      answer(event.xselectionrequest);
    }
  }

  void answer(const XSelectionRequestEvent& request) {
    Display* display = display_.get();
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    // Old clients name no property: the target then serves as one.
    const Atom property = request.property == None ? request.target : request.property;

    std::string text;
    bool owned = false;
    Time since = CurrentTime;
    {
      std::lock_guard lock(state_.mutex);
      owned = state_.owned;
      text = state_.text;
      since = state_.owned_since;
    }
    const bool current = request.time == CurrentTime || request.time >= since;
    ErrorTrap trap(display);  // the requestor may be gone already
    if (owned && current && request.selection == atoms_.clipboard) {
      bool served_text = false;
      if (request.target == atoms_.targets) {
        const Atom targets[] = {atoms_.targets, atoms_.timestamp, atoms_.utf8, atoms_.text_plain,
                                atoms_.string};
        XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(targets), 5);
        reply.xselection.property = property;
      } else if (request.target == atoms_.timestamp) {
        const long stamp = static_cast<long>(since);
        XChangeProperty(display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&stamp), 1);
        reply.xselection.property = property;
      } else if (request.target == atoms_.utf8 || request.target == atoms_.text_plain ||
                 request.target == atoms_.string) {
        const std::string data = request.target == atoms_.string ? latin1_of(text) : text;
        XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()),
                        static_cast<int>(data.size()));
        reply.xselection.property = property;
        served_text = true;
      }
      if (served_text) {
        {
          std::lock_guard lock(state_.mutex);
          ++state_.reads;
          if (state_.resource_mask != 0) {
            ++state_.reads_by_client[request.requestor & ~state_.resource_mask];
          }
        }
        state_.changed.notify_all();
      }
    }
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
  }

  SelectionServer::State& state_;
  DisplayPtr display_;
  Atoms atoms_;
};

// Runs `work` on the serving thread and waits for its result; none when the thread has ended
// or did not answer in time (the caller may hold the process's insertion lock).
template <class T>
std::optional<T> on_server(SelectionServer::State& state, std::function<T()> work) {
  auto task = std::make_shared<std::packaged_task<T()>>(std::move(work));
  std::future<T> result = task->get_future();
  {
    std::lock_guard lock(state.mutex);
    if (state.dead) return std::nullopt;
    state.commands.emplace_back([task] { (*task)(); });
  }
  const char wake = 1;
  (void)!write(state.wake_pipe[1], &wake, 1);
  if (result.wait_for(kCommandLimit) != std::future_status::ready) return std::nullopt;
  try {
    return result.get();
  } catch (const std::future_error&) {
    return std::nullopt;  // refused when the thread ended
  }
}

Server* the_server = nullptr;

// The server gives every client the same mask for its ids; any client's entry tells it.
std::uint64_t resource_mask(Display* display) {
  int event_base = 0, error_base = 0;
  if (!XResQueryExtension(display, &event_base, &error_base)) return 0;
  int count = 0;
  XResClient* clients = nullptr;
  if (!XResQueryClients(display, &count, &clients)) return 0;
  const std::uint64_t mask = count > 0 ? clients[0].resource_mask : 0;
  if (clients != nullptr) XFree(clients);
  return mask;
}

}  // namespace

SelectionServer::SelectionServer() : state_(new State) {
  Result<DisplayPtr> display = open_display();
  if (!display) {
    state_->start_failure = display.error();
    return;
  }
  Display* connection = display->get();
  state_->window =
      XCreateSimpleWindow(connection, DefaultRootWindow(connection), -10, -10, 1, 1, 0, 0, 0);
  XSelectInput(connection, state_->window, PropertyChangeMask);
  state_->resource_mask = resource_mask(connection);
  XSync(connection, False);
  if (pipe(state_->wake_pipe) != 0) {
    state_->start_failure = "no wake-up pipe";
    return;
  }
  // Lives as long as the process: the clipboard we serve must outlive every caller.
  the_server = new Server(*state_, std::move(*display));
  std::thread([] { the_server->run(); }).detach();
}

SelectionServer& SelectionServer::instance() {
  static SelectionServer* server = new SelectionServer;
  return *server;
}

SelectionStatus SelectionServer::own(std::string text) {
  if (state_->start_failure) {
    return fail(fmt::format("couldn't own the clipboard: {}", *state_->start_failure));
  }
  std::optional<SelectionStatus> done = on_server<SelectionStatus>(
      *state_, [text = std::move(text)]() mutable { return the_server->own(std::move(text)); });
  if (!done) return fail("couldn't own the clipboard: the clipboard server has stopped");
  return std::move(*done);
}

void SelectionServer::disown() {
  if (state_->start_failure) return;
  (void)on_server<bool>(*state_, [] {
    the_server->disown();
    return true;
  });
}

bool SelectionServer::owns() const {
  std::lock_guard lock(state_->mutex);
  return state_->owned;
}

std::uint64_t SelectionServer::window() const { return state_->window; }

std::optional<std::string> SelectionServer::text() const {
  std::lock_guard lock(state_->mutex);
  if (!state_->owned) return std::nullopt;
  return state_->text;
}

std::uint64_t SelectionServer::reads() const {
  std::lock_guard lock(state_->mutex);
  return state_->reads;
}

bool SelectionServer::wait_for_read(std::uint64_t seen, std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [&] { return state_->reads > seen; });
}

bool SelectionServer::knows_readers() const { return state_->resource_mask != 0; }

SelectionServer::Reads SelectionServer::reads_by(std::uint64_t window) const {
  std::lock_guard lock(state_->mutex);
  return reads_by_locked(window);
}

SelectionServer::Reads SelectionServer::reads_by_locked(std::uint64_t window) const {
  Reads counts{state_->reads, 0};
  if (state_->resource_mask != 0) {
    const auto found = state_->reads_by_client.find(window & ~state_->resource_mask);
    if (found != state_->reads_by_client.end()) counts.by_window_owner = found->second;
  }
  return counts;
}

bool SelectionServer::wait_for_read_by(std::uint64_t window, Reads seen, bool any,
                                       std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [&] {
    const Reads now = reads_by_locked(window);
    return now.by_window_owner > seen.by_window_owner || (any && now.all > seen.all);
  });
}

bool SelectionServer::wait_until_lost(std::chrono::milliseconds limit) const {
  std::unique_lock lock(state_->mutex);
  return state_->changed.wait_for(lock, limit, [&] { return !state_->owned; });
}

}  // namespace wisp::x11
