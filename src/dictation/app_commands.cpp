/*
 * Implements the page commands over AppState. App info and the history are serialised to ordered
 * JSON, dismissing an error and deleting history change state under their owners' locks, and the
 * meter is read as shown.
 */
#include "dictation/app_commands.h"

#include "base/json_fields.h"
#include "dictation/dictation_state.h"
#include "dictation/platform_name.h"

namespace wisp {

nlohmann::ordered_json app_info_json(AppState& app, bool listener_running,
                                     const std::optional<std::string>& listener_error) {
  // last_error is copied out under the take lock, so the JSON is built without holding it.
  const std::optional<std::string> last_error =
      app.take.with([](const TakeControl& take) { return take.last_error; });
  nlohmann::ordered_json info;
  info["version"] = kAppVersion;
  info["listenerRunning"] = listener_running;
  info["listenerError"] = optional_string_json(listener_error);
  info["platform"] = platform_name();
  info["lastError"] = optional_string_json(last_error);
  return info;
}

void dismiss_error(AppState& app) {
  app.take.with([](TakeControl& take) { take.last_error.reset(); });
}

nlohmann::ordered_json history_json(AppState& app) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const HistoryEntry& entry : app.history.entries()) {
    list.push_back(history_entry_to_json(entry));
  }
  return list;
}

Status delete_history_entry(AppState& app, std::string_view id) {
  return app.history.delete_history_entry(app.config_folder, id);
}

Status clear_history(AppState& app) { return app.history.clear_history(app.config_folder); }

// Without a meter the level reads 0.
float mic_level(AppState& app) { return app.meter ? shown_level(app.meter->load()) : 0.0f; }

}  // namespace wisp
