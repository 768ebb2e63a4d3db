// wisp-cli listen: the real keyboard listener with the settings' hotkeys (or the given ones).
// Prints each hotkey message and each listener status as it happens, one per line, until
// SIGINT or SIGTERM arrives or standard input closes.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "cli/commands.h"
#include "hotkey/hotkey_json.h"
#include "hotkey/hotkey_validation.h"
#include "hotkey/keyboard_listener.h"
#include "settings/config_folder.h"
#include "settings/settings_file.h"

namespace wisp::cli {
namespace {

constexpr const char* kListenUsage = "listen [--hotkey JSON] [--paste-hotkey JSON]";

std::string_view event_name(HotkeyEvent event) {
  switch (event) {
    case HotkeyEvent::Down: return "Down";
    case HotkeyEvent::Up: return "Up";
    case HotkeyEvent::PasteAgain: return "PasteAgain";
  }
  return "";
}

// The self-pipe that wakes the main loop: from the signal handler (write is safe there) and
// when the listener reports a status.
int wake_write_fd = -1;
volatile sig_atomic_t signalled = 0;

void wake_main_loop() {
  const int saved = errno;
  const char byte = 1;
  (void)!::write(wake_write_fd, &byte, 1);
  errno = saved;
}

void on_signal(int) {
  signalled = 1;
  wake_main_loop();
}

Result<Hotkey> hotkey_argument(const std::string& json) {
  Result<Hotkey> hotkey = read_hotkey_json(json);
  if (!hotkey) return hotkey;
  if (auto message = validate_hotkey(*hotkey)) return fail(*message);
  return hotkey;
}

// Waits until a signal arrives, standard input ends, or the listener stopped with an error;
// true in the last case.
bool wait_for_the_end(int wake_read_fd, const ListenerStatusSlot& status) {
  for (;;) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_read_fd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
    if (signalled) return false;
    if (fds[0].revents != 0) {
      char buffer[256];
      if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) return false;
    }
    if (fds[1].revents != 0) {
      char buffer[64];
      (void)!::read(wake_read_fd, buffer, sizeof buffer);
      const ListenerStatus now = status.get();
      if (now.error && !now.running) return true;
    }
  }
}

}  // namespace

int run_listen_command(const Args& args) {
  Settings settings = load_settings(resolve_config_folder());
  Hotkey dictation = settings.hotkey;
  Hotkey paste = settings.paste_hotkey;
  for (std::size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return usage(kListenUsage);
    Result<Hotkey> hotkey = hotkey_argument(args[i + 1]);
    if (!hotkey) return failure(hotkey.error());
    if (args[i] == "--hotkey") {
      dictation = *hotkey;
    } else if (args[i] == "--paste-hotkey") {
      paste = *hotkey;
    } else {
      return usage(kListenUsage);
    }
  }

  int wake[2];
  if (::pipe(wake) != 0) return failure("couldn't create a pipe");
  wake_write_fd = wake[1];

  std::mutex output_mutex;
  auto status = std::make_shared<ListenerStatusSlot>();
  status->set_sink([&](const ListenerStatus& now) {
    {
      std::lock_guard lock(output_mutex);
      std::cout << kListenerStatusEvent << " " << listener_status_json(now).dump() << std::endl;
    }
    wake_main_loop();
  });
  auto events = std::make_shared<Channel<HotkeyEvent>>();
  std::thread printer([&] {
    while (auto event = events->receive()) {
      std::lock_guard lock(output_mutex);
      std::cout << event_name(*event) << std::endl;
    }
  });

  struct sigaction action = {};
  action.sa_handler = on_signal;
  struct sigaction old_int = {}, old_term = {};
  sigaction(SIGINT, &action, &old_int);
  sigaction(SIGTERM, &action, &old_term);

  auto controls = std::make_shared<ListenerControls>(dictation, paste);
  auto listener = start_keyboard_listener({events, controls, status});
  const bool failed = wait_for_the_end(wake[0], *status);

  listener.reset();
  events->close();
  printer.join();
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  status->set_sink(nullptr);
  ::close(wake[0]);
  ::close(wake[1]);
  return failed ? kExitFailure : kExitOk;
}

}  // namespace wisp::cli
