#include "dictation/listener_status_events.h"

namespace wisp {

void publish_listener_status(AppState& app) {
  Shell& shell = app.neighbours.shell;
  app.listener_status->set_sink([&shell](const ListenerStatus& status) {
    shell.emit_event(kListenerStatusEvent, listener_status_json(status).dump());
  });
}

}  // namespace wisp
