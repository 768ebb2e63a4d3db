#include "dictation/listener_status_events.h"

#include <exception>

#include <fmt/format.h>

#include "log/log.h"

namespace wisp {

void publish_listener_status(AppState& app) {
  Shell& shell = app.neighbours.shell;
  const std::filesystem::path& folder = app.config_folder;
  // Runs on the listener thread: a failed emission is logged there and goes no further.
  app.listener_status->set_sink([&shell, &folder](const ListenerStatus& status) {
    try {
      shell.emit_event(kListenerStatusEvent, listener_status_json(status).dump());
    } catch (const std::exception& error) {
      log_error(folder,
                fmt::format("the listener status was not sent to the windows: {}", error.what()));
    }
  });
}

}  // namespace wisp
