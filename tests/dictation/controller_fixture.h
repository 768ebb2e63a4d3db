// A controller with every neighbour faked: a manual clock, a recording shell, a scripted
// capture stream, an inserter that records, and a key store with no key. The take finisher
// is the real one; with no key, no on-device engine and no pieces, a take ends quietly.
//
// Hotkey events are handled on the test thread, as the controller thread would, so a test
// knows that an event's direct effects are done when the call returns.
#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "dictation/app_state.h"
#include "dictation/controller.h"
#include "support/eventually.h"
#include "support/fake_capture_stream.h"
#include "support/fake_shell.h"
#include "support/manual_clock.h"
#include "support/memory_credential_store.h"
#include "support/recording_inserter.h"
#include "support/temp_folder.h"

namespace wisp::test {

using nlohmann::json;
using std::chrono::milliseconds;

class ControllerWorld {
 public:
  ControllerWorld() {
    settings.offline_model = "off";
    target_window_slot().clear();
    start_app();
  }

  // Lets every timed wait expire, so that the threads end, then joins them.
  ~ControllerWorld() {
    clock.advance(std::chrono::seconds(100));
    app.reset();
  }

  void start_app() {
    app = std::make_unique<AppState>(folder.path(), settings, std::vector<HistoryEntry>{},
                                     stream.channel(), stream.meter(),
                                     DictationNeighbours{.shell = shell,
                                                         .inserter = inserter,
                                                         .app_context = app_context,
                                                         .foreground = foreground,
                                                         .keys = keys,
                                                         .clock = clock});
  }

  void press() { handle_hotkey_event(*app, HotkeyEvent::Down); }
  void release() { handle_hotkey_event(*app, HotkeyEvent::Up); }
  void paste_again() { handle_hotkey_event(*app, HotkeyEvent::PasteAgain); }
  void advance(int ms) { clock.advance(milliseconds(ms)); }

  TakePhase phase() {
    return app->take.with([](const TakeControl& take) { return take.phase; });
  }
  std::uint64_t generation() {
    return app->take.with([](const TakeControl& take) { return take.generation; });
  }

  // Polls (real time, up to 5 s) until `ready` holds.
  static bool eventually(const std::function<bool()>& ready) { return test::eventually(ready); }
  bool wait_for_phase(TakePhase wanted) {
    return eventually([&] { return phase() == wanted; });
  }

  // The first dictation state that satisfies `match`, waiting for it.
  std::optional<json> wait_for_state(const std::function<bool(const json&)>& match) {
    std::optional<json> found;
    eventually([&] {
      for (const json& state : shell.states()) {
        if (match(state)) {
          found = state;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  std::optional<json> wait_for_state(const std::string& phase) {
    return wait_for_state([&](const json& s) { return s["phase"] == phase; });
  }
  // A "recording" state with this elapsed time (the level ticker's, after an advance).
  std::optional<json> wait_for_tick(std::uint64_t elapsed_ms) {
    return wait_for_state(
        [&](const json& s) { return s["phase"] == "recording" && s["elapsedMs"] == elapsed_ms; });
  }
  int count_states(const std::string& phase) {
    int count = 0;
    for (const json& state : shell.states()) count += state["phase"] == phase ? 1 : 0;
    return count;
  }

  // Press, and wait until the stream is live and the take records.
  bool start_recording() {
    press();
    return wait_for_phase(TakePhase::Recording);
  }

  std::string log_text() const {
    std::ifstream in(folder / "wisp.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  TempFolder folder;
  Settings settings;
  ManualClock clock;
  FakeShell shell;
  RecordingInserter inserter;
  FixedAppContext app_context;
  FakeForeground foreground;
  MemoryCredentialStore credentials;
  ApiKeyStore keys{credentials, folder.path()};
  FakeCaptureStream stream;
  std::unique_ptr<AppState> app;  // last: its threads end before the fakes go
};

// One world per test; table-driven tests make a fresh ControllerWorld per case.
class ControllerFixture : public ::testing::Test, protected ControllerWorld {};

}  // namespace wisp::test
