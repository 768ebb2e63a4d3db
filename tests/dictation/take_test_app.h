// An AppState over test stand-ins, and takes whose pieces the test delivers itself, for the
// tests of the take finisher.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dictation/app_state.h"
#include "dictation/take_finisher.h"
#include "keystore/api_key.h"
#include "pipeline/chunk_result.h"
#include "support/fake_shell.h"
#include "support/loopback_service.h"
#include "support/manual_clock.h"
#include "support/memory_credential_store.h"
#include "support/recording_inserter.h"
#include "support/temp_folder.h"

namespace wisp::test {

inline constexpr std::string_view kTestTakeId = "1700000000000-7";

// A piece transcribed by `engine`.
inline ChunkResult heard_piece(std::string text, PieceEngine engine = PieceEngine::Service) {
  ChunkResult piece;
  piece.text = std::move(text);
  piece.engine = engine;
  piece.format = AudioFormat::Flac;
  piece.language = engine == PieceEngine::Service ? "en" : "offline";
  piece.path = "transcribe";
  piece.tries = 1;
  return piece;
}

inline ChunkResult failed_piece(std::string message) {
  ChunkResult piece;
  piece.error = std::move(message);
  return piece;
}

inline ChunkResult silent_piece() {
  ChunkResult piece;
  piece.silent = true;
  return piece;
}

class TakeTest : public ::testing::Test {
 protected:
  TakeTest() {
    app = std::make_unique<AppState>(
        config.path(), Settings{}, std::vector<HistoryEntry>{}, nullptr, nullptr,
        DictationNeighbours{
            shell, inserter, context, foreground, keys, clock,
            PieceServices{[](std::chrono::milliseconds) {},
                          [this](const ChatRequest& request) { return answer_chat(request); }}});
    app->take.with([](TakeControl& take) {
      take.phase = TakePhase::Busy;
      take.generation = 7;
    });
  }

  // A take whose slots already hold `pieces`, in index order; held 1200 ms, released 2 s ago.
  TakeJob take_of(std::vector<ChunkResult> pieces) {
    TakeJob job = empty_take(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_TRUE(job.slots[i].result->send(std::move(pieces[i])));
    }
    return job;
  }

  // A take with `count` slots that nobody has filled yet.
  TakeJob empty_take(std::size_t count) {
    TakeJob job;
    job.app = app.get();
    for (std::size_t i = 0; i < count; ++i)
      job.slots.push_back(ChunkSlot{.index = std::uint32_t(i)});
    job.settings = Settings{};
    job.take_id = std::string(kTestTakeId);
    job.generation = 7;
    job.released_at = clock.now() - std::chrono::seconds(2);
    job.held_ms = 1200;
    job.held_at_release_ms = 1200;
    job.open_wait_ms = 35;
    job.stop_ms = 4;
    job.keydown_overlay_ms = 3;
    return job;
  }

  void store_key() { store.items[std::string(kKeyTarget)] = kTestKey; }

  // The final state the take ended with (the last one emitted).
  nlohmann::json final_state() const {
    const std::vector<nlohmann::json> states = shell.states();
    return states.empty() ? nlohmann::json() : states.back();
  }

  std::string log() const { return TempFolder::read(config / "wisp.log"); }
  bool logged(std::string_view line) const {
    return log().find(std::string(line)) != std::string::npos;
  }

  std::filesystem::path spool_folder() const { return config / "spool" / kTestTakeId; }

  bool take_is_idle() {
    return app->take.with([](const TakeControl& take) { return take.phase == TakePhase::Idle; });
  }

  // The chat answer of the cleanup pass; by default a copy of what it was asked to clean.
  ChatOutcome answer_chat(const ChatRequest& request) {
    std::scoped_lock lock(chat_mutex);
    chat_requests.push_back(request.user);
    chat_key_seen = std::string(request.api_key.view()) == kTestKey;
    if (chat_answer) return *chat_answer;
    return {ChatOutcome::Kind::Completed, request.user};
  }

  TempFolder config;
  FakeShell shell;
  RecordingInserter inserter;
  FixedAppContext context{AppClass::Formal};
  FakeForeground foreground;
  MemoryCredentialStore store;
  ApiKeyStore keys{store, config.path()};
  ManualClock clock;
  std::mutex chat_mutex;
  std::vector<std::string> chat_requests;
  bool chat_key_seen = false;  // the last chat call carried the stored key
  std::optional<ChatOutcome> chat_answer;
  // Last: its threads end before the stand-ins go.
  std::unique_ptr<AppState> app;
};

}  // namespace wisp::test
