// The dictation controller: turns hotkey events into takes, owns the current take's state
// and publishes the visible dictation state. Every operation takes the AppState.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/channel.h"
#include "dictation/app_state.h"
#include "dictation/dictation_state.h"
#include "hotkey/hotkey_event.h"

namespace wisp {

// Timing rules of the controller.
inline constexpr std::chrono::milliseconds kShortTap{240};   // a release sooner is a tap
inline constexpr std::chrono::milliseconds kTapWindow{320};  // time for the second tap
inline constexpr std::chrono::milliseconds kTickerPeriod{80};
inline constexpr std::chrono::milliseconds kArmLimit{8000};
inline constexpr std::chrono::milliseconds kStopLimit{500};
inline constexpr std::chrono::milliseconds kSettleAfterError{8000};
inline constexpr std::chrono::milliseconds kSettleAfterInsert{1600};

inline constexpr std::string_view kHandsFreeMessage = "Hands-free — tap the hotkey to stop";
// What the user sees when a thread of the take failed in a way nobody planned for.
inline constexpr std::string_view kTakeStoppedUnexpectedly = "The take stopped unexpectedly.";

// Serves one event at a time until the channel closes; the body of "murmura-dictation".
void run_controller(AppState& app, Channel<HotkeyEvent>& events);
// Starts run_controller on its own thread named "murmura-dictation".
std::thread start_controller(AppState& app, std::shared_ptr<Channel<HotkeyEvent>> events);

// One event, as the controller thread handles it.
void handle_hotkey_event(AppState& app, HotkeyEvent event);

void begin_take(AppState& app);

// Every operation below belongs to one take, named by its generation (a paste-again has one
// too). For a take that is no longer the current one they do nothing visible, so an older
// take's late ending never touches a newer take.

// Ends the recording of the take `generation` and hands it to the take finisher; nothing when
// that take no longer records (a timer that fired after it ended, or a newer take).
void finish_take(AppState& app, std::uint64_t generation);
// Logs the message at error; for the current take also sets last_error and the tooltip,
// shows the error state and settles to idle kSettleAfterError later.
void fail_take(AppState& app, std::uint64_t generation, const std::string& message);
// The one path of the visible state to the windows (see StateQueue): stale states are
// dropped, the rest go out in order. Never blocks on another thread's emission. A tooltip
// given with the state is set just before it, on the same path.
void emit_state(AppState& app, std::uint64_t generation, const DictationState& state,
                std::optional<std::string> tooltip = std::nullopt);
void settle_to_idle(AppState& app, std::uint64_t generation, std::chrono::milliseconds delay);
// Back to Idle, if `generation` is still the current take; false (nothing changed)
// otherwise. A capture the take still holds is stopped.
bool reset_take(AppState& app, std::uint64_t generation);
void remember_target_window(AppState& app);

// The settings window's test button: starts a take when idle, finishes it when recording.
void toggle_test_recording(AppState& app);

}  // namespace wisp
