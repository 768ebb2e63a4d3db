// A program without a desktop, for whole takes in one process: the real controller and take
// pipeline, the loopback service as the transcription service, a stored key, and fakes for
// the capture stream, the shell, insertion and the focused application.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dictation/app_state.h"
#include "dictation/controller.h"
#include "keystore/api_key.h"
#include "support/eventually.h"
#include "support/fake_capture_stream.h"
#include "support/fake_shell.h"
#include "support/loopback_service.h"
#include "support/scoped_env.h"
#include "support/memory_credential_store.h"
#include "support/recording_inserter.h"
#include "support/temp_folder.h"
#include "warm/take_cutter.h"

namespace wisp::test {

// Real service calls and encoding: allow more than the usual limit.
inline bool eventually_served(const std::function<bool()>& ready) {
  return eventually(ready, std::chrono::seconds(20));
}

// Cuts mono samples the way the capture stream does (10 ms buffers through the take cutter):
// the pieces cut while recording, and the audio left at the stop.
struct CutTake {
  std::vector<CapturedAudio> pieces;
  CapturedAudio remaining;
};

inline CutTake cut_like_the_stream(std::span<const float> samples, std::uint32_t rate) {
  CutTake take;
  TakeCutter cutter(rate, 1, 0.0f);
  const std::size_t buffer = rate / 100;
  for (std::size_t at = 0; at < samples.size(); at += buffer) {
    for (CapturedAudio& piece :
         cutter.append(samples.subspan(at, std::min(buffer, samples.size() - at)))) {
      take.pieces.push_back(std::move(piece));
    }
  }
  take.remaining = cutter.take_remaining();
  return take;
}

class TakeWorld {
 public:
  explicit TakeWorld(Clock& clock) : clock_(clock) {
    credentials.items[std::string(kKeyTarget)] = kTestKey;
    settings.offline_model = "off";
  }

  ~TakeWorld() { stop(); }

  void start() {
    app = std::make_unique<AppState>(
        folder.path(), settings, std::vector<HistoryEntry>{}, stream.channel(), stream.meter(),
        DictationNeighbours{.shell = shell,
                            .inserter = inserter,
                            .app_context = app_context,
                            .foreground = foreground,
                            .keys = keys,
                            .clock = clock_,
                            .piece_services = {[](std::chrono::milliseconds) {}}});
    events = std::make_shared<Channel<HotkeyEvent>>();
    controller = start_controller(*app, events);
  }

  void stop() {
    if (!app) return;
    events->close();
    controller.join();
    app.reset();
  }

  TakePhase phase() {
    return app->take.with([](const TakeControl& take) { return take.phase; });
  }

  LoopbackService service;
  ScopedEnv api_base{"WISP_API_BASE", service.base_url()};
  TempFolder folder;
  Settings settings;
  FakeShell shell;
  RecordingInserter inserter;
  FixedAppContext app_context;
  FakeForeground foreground;
  MemoryCredentialStore credentials;
  ApiKeyStore keys{credentials, folder.path()};
  FakeCaptureStream stream;
  std::shared_ptr<Channel<HotkeyEvent>> events;
  std::unique_ptr<AppState> app;
  std::thread controller;

 private:
  Clock& clock_;
};

}  // namespace wisp::test
