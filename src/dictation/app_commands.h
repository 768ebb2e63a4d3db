// The core side of the page commands that read or clear the dictation state: the shell's
// command table calls these and serialises the results.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "dictation/app_state.h"

namespace wisp {

inline constexpr std::string_view kAppVersion = "0.1.0";

// get_app_info: {"version","listenerRunning","listenerError","platform","lastError"}, in
// that order. The listener status comes from the keyboard listener, read by the caller.
nlohmann::ordered_json app_info_json(AppState& app, bool listener_running,
                                     const std::optional<std::string>& listener_error);

// Clears last_error only; the overlay and tray tooltip stay until the next state change.
void dismiss_error(AppState& app);

// get_history: the entries, newest first.
nlohmann::ordered_json history_json(AppState& app);

Status delete_history_entry(AppState& app, std::string_view id);
Status clear_history(AppState& app);

// The meter as shown (shown_level in dictation_state.h).
float mic_level(AppState& app);

}  // namespace wisp
