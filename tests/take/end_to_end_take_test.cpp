// One held take of 45 s through the whole program: pieces cut while recording are transcribed
// before the release, the last piece after it, and the joined, cleaned text is inserted,
// recorded in the history and announced.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/eventually.h"
#include "support/manual_clock.h"
#include "support/speech_like_audio.h"
#include "take/take_world.h"
#include "transcribe/service_addresses.h"

namespace wisp::test {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;


TEST(EndToEndTake, HeldTakeIsTranscribedWhileRecordingJoinedCleanedAndInserted) {
  ManualClock clock;
  TakeWorld world(clock);
  LoopbackService& service = world.service;
  // Each piece repeats the words of the overlap it shares with the piece before.
  service.enqueue(kTranscriptions, heard("we will meet at the"));
  service.enqueue(kTranscriptions, heard("at the station tomorrow and then"));
  service.enqueue(kTranscriptions, heard("and then we go home"));
  const std::string cleaned = "We will meet at the station tomorrow, and then we go home.";
  service.set_default(kChat, chat_answer(cleaned));

  // 45 s of speech with two pauses: cut at the first pause after 20 s of audio, again at
  // the next one; the rest is returned at the stop.
  const auto samples = speech_like_samples(45.0, 16000, {{21.0, 0.5}, {42.0, 0.5}});
  CutTake take = cut_like_the_stream(samples, 16000);
  ASSERT_EQ(take.pieces.size(), 2u);
  ASSERT_FALSE(take.remaining.samples.empty());
  world.stream.queue_stop(StopAnswer::audio(take.remaining));
  world.start();

  world.events->send(HotkeyEvent::Down);
  ASSERT_TRUE(eventually_served([&] { return world.phase() == TakePhase::Recording; }));
  for (std::size_t i = 0; i < take.pieces.size(); ++i) {
    clock.advance(milliseconds(take.pieces[i].duration_ms - 800));
    world.stream.push_piece(std::move(take.pieces[i]));
    clock.advance(milliseconds(80));  // the level ticker hands it to a chunk worker
    ASSERT_TRUE(eventually_served([&] { return service.requests(kTranscriptions).size() == i + 1; }));
    EXPECT_EQ(world.phase(), TakePhase::Recording) << "piece " << i;
  }
  clock.advance(milliseconds(3000));
  world.events->send(HotkeyEvent::Up);

  ASSERT_TRUE(world.shell.wait_for_phase("done", std::chrono::seconds(20)));
  EXPECT_EQ(world.inserter.texts(), std::vector<std::string>{cleaned});
  EXPECT_EQ(service.requests(kTranscriptions).size(), 3u);
  EXPECT_GE(service.requests(kChat).size(), 1u);

  const std::vector<std::string> phases = world.shell.phases();
  EXPECT_EQ(phases, (std::vector<std::string>{"recording", "transcribing", "done"}));
  const json done = *world.shell.wait_for_phase("done");
  EXPECT_EQ(done["message"], "Inserted");
  EXPECT_EQ(done["engine"], "Groq");

  const auto history = world.app->history.entries();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].text, cleaned);
  EXPECT_EQ(world.app->last_take.copy(), cleaned);
  // The chat saw the join without the overlap's repeated words.
  const std::string chat_body = service.requests(kChat)[0].body;
  EXPECT_NE(chat_body.find("we will meet at the station tomorrow and then we go home"),
            std::string::npos)
      << chat_body;
}

}  // namespace
}  // namespace wisp::test
