// Takes that could not be delivered at once are not lost: what a take's pieces said survives a
// capture stream that does not stop, and a take left in the spool as audio is transcribed
// when paste-again asks for it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "encode/encode_piece.h"
#include "support/eventually.h"
#include "support/manual_clock.h"
#include "support/speech_like_audio.h"
#include "take/take_world.h"
#include "transcribe/service_addresses.h"

namespace wisp::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;


CapturedAudio speech_piece(double seconds) {
  return CapturedAudio{.samples = speech_like_samples(seconds, 16000, {}),
                       .duration_ms = static_cast<std::uint64_t>(seconds * 1000),
                       .sample_rate = 16000,
                       .background_level = 0.001f,
                       .channels = 1};
}

std::string last_take(TakeWorld& world) { return world.app->last_take.copy().value_or(""); }

TEST(KeptTake, AStopThatTimesOutKeepsWhatThePiecesSaidForPasteAgain) {
  ManualClock clock;
  TakeWorld world(clock);
  world.settings.cleanup_enabled = false;
  world.service.enqueue(kTranscriptions, heard("the quarterly numbers look fine"));
  world.stream.queue_stop(StopAnswer::never());
  world.start();

  world.events->send(HotkeyEvent::Down);
  ASSERT_TRUE(eventually_served([&] { return world.phase() == TakePhase::Recording; }));
  world.stream.push_piece(speech_piece(3.0));
  clock.advance(milliseconds(80));  // the level ticker hands the piece to a worker
  ASSERT_TRUE(eventually_served([&] { return world.service.requests(kTranscriptions).size() == 1; }));
  clock.advance(milliseconds(3000));
  world.events->send(HotkeyEvent::Up);
  ASSERT_TRUE(world.stream.wait_for_stops(1));
  clock.advance(milliseconds(500));

  const std::optional<json> error = world.shell.wait_for_phase("error", std::chrono::seconds(20));
  ASSERT_TRUE(error);
  EXPECT_EQ((*error)["message"], "Stopping the microphone timed out.");
  EXPECT_TRUE(world.inserter.texts().empty());
  const std::string kept = last_take(world);
  EXPECT_NE(kept.find("quarterly numbers look fine"), std::string::npos) << kept;
  ASSERT_TRUE(eventually_served([&] { return world.phase() == TakePhase::Idle; }));

  world.events->send(HotkeyEvent::PasteAgain);
  ASSERT_TRUE(world.shell.wait_for_phase("done", std::chrono::seconds(20)));
  EXPECT_EQ(world.inserter.texts(), std::vector<std::string>{kept});
}

TEST(KeptTake, PasteAgainTranscribesATakeLeftInTheSpoolAsAudio) {
  ManualClock clock;
  TakeWorld world(clock);
  world.settings.cleanup_enabled = false;
  world.service.enqueue(kTranscriptions, heard("recovered after the restart"));
  Result<EncodedAudio, EncodeOutcome> encoded = encode_piece(speech_piece(2.0));
  ASSERT_TRUE(encoded);
  const std::filesystem::path take =
      world.folder.write("spool/1700000000000-3/0000.audio", std::move(encoded).value().bytes)
          .parent_path();
  world.start();

  world.events->send(HotkeyEvent::PasteAgain);
  const std::optional<json> done = world.shell.wait_for_phase("done", std::chrono::seconds(20));
  ASSERT_TRUE(done);
  EXPECT_EQ((*done)["engine"], "Groq");
  ASSERT_EQ(world.inserter.texts().size(), 1u);
  EXPECT_NE(world.inserter.texts()[0].find("recovered after the restart"), std::string::npos);
  EXPECT_EQ(world.service.requests(kTranscriptions).size(), 1u);
  const auto history = world.app->history.entries();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].text, world.inserter.texts()[0]);
  EXPECT_FALSE(std::filesystem::exists(take));  // delivered by a verified paste
  EXPECT_EQ(world.shell.phases(), (std::vector<std::string>{"transcribing", "done"}));
}

}  // namespace
}  // namespace wisp::test
