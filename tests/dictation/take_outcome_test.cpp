/*
 * These tests cover how a finished take ends. Each one builds a TakeJob whose pieces are already
 * delivered with take_of, or waits for pieces with empty_take, and passes it to run_take. It then
 * checks what the take left behind: the last state sent to the shell, lines in wisp.log, the texts
 * handed to the inserter, history entries, the spool folder, saved settings and whether
 * TakeControl went back to idle. The fixture is shared across the cases of a looped test, so
 * history, inserted texts and the log build up from one case to the next unless a test clears
 * them.
 */
#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "cleanup/clean_transcript.h"
#include "dictation/take_finisher.h"
#include "dictation/take_test_app.h"
#include "settings/settings_file.h"
#include "textrules/text_rules.h"

namespace wisp {
namespace {

using nlohmann::json;
using test::failed_piece;
using test::heard_piece;
using test::silent_piece;
using test::TempFolder;

constexpr std::string_view kShortPressHint =
    "Hold the hotkey while you talk, or double-tap it for hands-free.";
constexpr std::string_view kNoSpeechHint =
    "Didn't catch any speech. Speak a little louder, or check the microphone in Settings.";

class TakeOutcome : public test::TakeTest {
 protected:
  // Returns an empty string when no take text has been kept.
  std::string last_take() { return app->last_take.copy().value_or(""); }
};

// The first failed piece, in index order, decides the message, and "A later failure." is never
// shown. The text of the heard pieces is dropped as well: nothing is inserted or recorded.
// held=1200 comes from empty_take's held_ms.
TEST_F(TakeOutcome, OneFailedPieceFailsTheWholeTakeWithTheFirstMessage) {
  run_take(take_of({heard_piece("we will meet"), failed_piece("Groq rejected the audio."),
                    heard_piece("at the station"), failed_piece("A later failure.")}));

  EXPECT_EQ(final_state()["phase"], "error");
  EXPECT_EQ(final_state()["message"], "Groq rejected the audio.");
  EXPECT_TRUE(take_is_idle());
  EXPECT_TRUE(inserter.texts().empty());
  EXPECT_TRUE(app->history.entries().empty());
  EXPECT_TRUE(logged("info stages held=1200 "));
  EXPECT_TRUE(logged("error Groq rejected the audio."));
}

TEST_F(TakeOutcome, NoSpeechEndsQuietlyWithTheHintForHowLongTheKeyWasHeld) {
  struct Case {
    bool short_tap;
    std::uint64_t held_at_release_ms;
    std::uint64_t held_ms;
    std::string_view hint;
  };
  // short_tap always gives the short-press hint. Otherwise a nonzero held_at_release_ms decides,
  // so 300 gives the short-press hint even with held_ms 1200. When it is 0, held_ms decides, and
  // the boundary lies between 449 and 450.
  const Case cases[] = {
      {false, 1200, 1200, kNoSpeechHint},  {true, 1200, 1200, kShortPressHint},
      {false, 300, 1200, kShortPressHint},  // the time recorded at the release wins
      {false, 0, 449, kShortPressHint},    {false, 0, 450, kNoSpeechHint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held_ms);
    // wisp.log builds up across cases, so it is removed first so that logged() only sees this
    // case's lines.
    std::filesystem::remove(config / "wisp.log");
    // A silent piece plus a piece that is only whitespace counts as no speech.
    TakeJob job = take_of({silent_piece(), heard_piece(" \n ")});
    job.short_tap = c.short_tap;
    job.held_at_release_ms = c.held_at_release_ms;
    job.held_ms = c.held_ms;
    run_take(std::move(job));

    EXPECT_EQ(final_state()["phase"], "idle");
    EXPECT_EQ(final_state()["message"], c.hint);
    EXPECT_TRUE(logged("info stages held="));
    EXPECT_TRUE(logged("info hint " + std::string(c.hint)));
    EXPECT_TRUE(take_is_idle());
  }
  EXPECT_TRUE(inserter.texts().empty());
  // Across all five cases the shell saw only the idle phase, never error or done.
  EXPECT_EQ(shell.phases(), std::vector<std::string>{"idle"});
}

TEST_F(TakeOutcome, ATextTheRulesEmptyLeavesNothingToInsert) {
  store_key();
  // A key and a failing chat answer are set up, yet the outcome is "Nothing to insert." because
  // the rules leave no text. tone=formal comes from the fixture's FixedAppContext.
  chat_answer = ChatOutcome{ChatOutcome::Kind::Failed, "The cleanup model is busy."};
  run_take(take_of({heard_piece("um uh")}));

  EXPECT_EQ(final_state()["phase"], "idle");
  EXPECT_EQ(final_state()["message"], "Nothing to insert.");
  EXPECT_TRUE(logged("info hint Nothing to insert."));
  EXPECT_TRUE(logged("tone=formal"));
  EXPECT_TRUE(inserter.texts().empty());
  EXPECT_TRUE(app->history.entries().empty());
}

TEST_F(TakeOutcome, AFailedInsertionKeepsTheTextInHistoryAndTheSpool) {
  struct Case {
    std::string_view name;
    std::function<Result<InsertOutcome>(std::string_view)> answer;
    std::string_view cause;
  };
  // A returned failure and a thrown exception must both give the same message, with the cause in
  // parentheses.
  const Case cases[] = {
      {"fails", [](std::string_view) -> Result<InsertOutcome> { return fail("no window"); },
       "no window"},
      {"throws",
       [](std::string_view) -> Result<InsertOutcome> {
         throw std::runtime_error("the clipboard owner died");
       },
       "the clipboard owner died"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    inserter.answer_with(c.answer);
    run_take(take_of({heard_piece("send the report")}));

    EXPECT_EQ(final_state()["phase"], "error");
    EXPECT_EQ(final_state()["message"],
              "Couldn't insert the text (" + std::string(c.cause) +
                  "). It's saved in History. Paste it again with the paste hotkey.");
    EXPECT_TRUE(take_is_idle());
    // The spool for the take lives under config/spool/<take id>, and text.txt there keeps the
    // undelivered text.
    EXPECT_EQ(TempFolder::read(spool_folder() / "text.txt"), "send the report");
    EXPECT_EQ(last_take(), "send the report");
    ASSERT_FALSE(app->history.entries().empty());
    EXPECT_EQ(app->history.entries().front().text, "send the report");
  }
  // Two entries, one per case, because the history persists across loop cases.
  EXPECT_EQ(app->history.entries().size(), 2u);
}

TEST_F(TakeOutcome, AVerifiedPasteEndsDoneRecordsTheTakeAndDropsTheSpool) {
  config.write("spool/" + std::string(test::kTestTakeId) + "/0000.audio", "fLaC");
  ChunkResult first = heard_piece("we will meet Zorbix at the");
  first.encode_ms = 12;
  first.bytes = 1000;
  first.service_ms = 300;
  ChunkResult second = heard_piece("at the station with Quillon");
  second.encode_ms = 20;
  second.bytes = 500;
  second.service_ms = 250;
  TakeJob job = take_of({first, second});
  job.first_sample_measured = true;
  job.first_sample_ms = 15;
  run_take(std::move(job));

  // The overlapping "at the" at the end of the first piece and the start of the second appears
  // once: 47 characters, as logged below.
  const std::string text = "we will meet Zorbix at the station with Quillon";
  EXPECT_EQ(inserter.texts(), std::vector<std::string>{text});
  EXPECT_EQ(final_state(), json::parse(R"({"phase":"done","message":"Inserted",
      "elapsedMs":1200,"level":0.0,"engine":"Groq"})"));
  EXPECT_TRUE(take_is_idle());
  EXPECT_FALSE(std::filesystem::exists(spool_folder()));
  EXPECT_EQ(last_take(), text);
  // bytes=1500 is the sum of 1000 and 500. groq=300 is the larger of 300 and 250, not the last or
  // the sum. release=2000 follows from released_at being two seconds before now. open_wait, stop,
  // keydown_overlay_ms and held come from empty_take.
  EXPECT_TRUE(
      logged("info stages held=1200 open_wait=35 stop=4 encode=20 bytes=1500 fmt=flac groq=300 "
             "tries=1 cleanup=0 paste=0 release=2000 tone=formal engine=Groq keydown_overlay_ms=3 "
             "keydown_first_sample_ms=15 language=en path=transcribe\n"));
  EXPECT_TRUE(
      logged("info inserted chars=47 cleaned=false via=clipboard verified=true "
             "engine=Groq\n"));

  const std::vector<HistoryEntry> history = app->history.entries();
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].text, text);
  EXPECT_EQ(history[0].model, "whisper-large-v3-turbo");
  EXPECT_FALSE(history[0].cleaned);
  EXPECT_EQ(history[0].duration_ms, 1200);

  // Terms of the delivered text are learned and saved before the insertion.
  const std::vector<std::string> learned = {"Zorbix", "Quillon"};
  EXPECT_EQ(app->settings.copy().dictionary, learned);
  EXPECT_EQ(load_settings(config.path()).dictionary, learned);

  // Idle follows 1.6 s later, for this take's generation.
  ASSERT_TRUE(clock.wait_for_waiters(1));
  // The manual clock moves only when advanced. Waiting first for its one waiter makes sure the
  // advance reaches the pending idle timer.
  clock.advance(std::chrono::milliseconds(1600));
  EXPECT_TRUE(shell.wait_for_phase("idle"));
}

TEST_F(TakeOutcome, AnyOtherInsertionEndsTypedAndKeepsTheSpool) {
  struct Case {
    InsertOutcome outcome;
    std::string_view via;
  };
  const Case cases[] = {
      {{true, false}, "via=typed verified=false"},
      {{true, true}, "via=typed verified=true"},
      {{false, false}, "via=clipboard verified=false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.via);
    inserter.answer_with([&c](std::string_view) -> Result<InsertOutcome> { return c.outcome; });
    run_take(take_of({heard_piece("fine by me")}));

    EXPECT_EQ(final_state()["phase"], "typed");
    EXPECT_EQ(final_state()["message"], "Typed");
    EXPECT_TRUE(logged(std::string(c.via)));
    EXPECT_EQ(TempFolder::read(spool_folder() / "text.txt"), "fine by me");
  }
}

// The key itself is needed only for the cleanup pass's chat calls. Otherwise the text stage
// only needs to know that there is one, which the last piece's read after the release told.
TEST_F(TakeOutcome, TheTextStageReadsTheKeyAgainOnlyWhenItHasTo) {
  const std::string raw = "um so we will meet at the station";
  // Guards that the rules really change raw, so the rules column can be told apart.
  ASSERT_NE(apply_text_rules(raw), raw);
  struct Case {
    std::string_view name;
    bool cleanup;
    bool key_stored;
    bool key_found;  // by the last piece
    bool cut_at_release;
    bool earlier_piece;  // a piece before it, which found the key
    bool reads;
    bool rules;
    bool chat;
  };
  // Columns after the name: cleanup, key stored, key found by the last piece, cut at release,
  // earlier piece, then the expected reads, rules and chat. The store is read again unless cleanup
  // is off and the last piece found the key after the release. With no stored key the text rules
  // are skipped and the raw text is inserted.
  const Case cases[] = {
      {"cleanup off, key read after the release", false, true, true, true, false, false, true, false},
      {"the last piece was cut before the release", false, true, true, false, false, true, true, false},
      {"the last piece found no key", false, false, false, true, false, true, false, false},
      {"only an earlier piece found the key", false, true, false, true, true, true, true, false},
      {"the chat needs the key", true, true, true, true, false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    store.items.clear();
    if (c.key_stored) store_key();
    store.reads = 0;
    chat_requests.clear();
    // The previous case left the take idle. The finisher expects a busy take of its generation.
    app->take.with([](TakeControl& take) { take.phase = TakePhase::Busy; });
    chat_key_seen = false;
    ChunkResult piece = heard_piece(raw);
    piece.key_found = c.key_found;
    std::vector<ChunkResult> pieces;
    if (c.earlier_piece) {
      ChunkResult earlier = heard_piece("first");
      earlier.key_found = true;
      pieces.push_back(earlier);
    }
    pieces.push_back(piece);
    TakeJob job = take_of(pieces);
    job.settings.cleanup_enabled = c.cleanup;
    job.last_piece_cut_at_release = c.cut_at_release;
    run_take(std::move(job));

    EXPECT_EQ(store.reads > 0, c.reads);
    EXPECT_EQ(chat_requests.empty(), !c.chat);
    // The chat gets the stored key itself, never a stand-in.
    EXPECT_EQ(chat_key_seen, c.chat);
    ASSERT_FALSE(inserter.texts().empty());
    if (!c.chat) {
      // Pieces are joined with one space.
      const std::string joined = c.earlier_piece ? "first " + raw : raw;
      EXPECT_EQ(inserter.texts().back(), c.rules ? apply_text_rules(joined) : joined);
    }
  }
}

TEST_F(TakeOutcome, TheCleanupNoticeReplacesTheFinalMessage) {
  store_key();
  // An answer unrelated to the dictated words is rejected. The original text is inserted, the
  // phase stays done and the notice takes the place of the usual message.
  chat_answer = ChatOutcome{ChatOutcome::Kind::Completed, "Completely unrelated banana words."};
  run_take(take_of({heard_piece("we will meet at the station tomorrow")}));

  EXPECT_FALSE(chat_requests.empty());
  EXPECT_EQ(final_state()["phase"], "done");
  EXPECT_EQ(final_state()["message"], std::string(kRewriteNotUsableNotice));
  EXPECT_TRUE(logged(" cleanup_why=\"rejected"));
  EXPECT_EQ(inserter.texts(), std::vector<std::string>{"we will meet at the station tomorrow"});
}

TEST_F(TakeOutcome, TheEngineLabelReachesTheFinalStateAndTheLog) {
  struct Case {
    std::vector<PieceEngine> engines;
    json label;
    std::string_view logged;
  };
  // All service pieces give "Groq", all on-device pieces "On this PC", and a mix, here with
  // on-device first, gives "Groq + on this PC".
  const Case cases[] = {
      {{PieceEngine::Service, PieceEngine::Service}, "Groq", "engine=Groq\n"},
      {{PieceEngine::OnDevice}, "On this PC", "engine=On this PC\n"},
      {{PieceEngine::OnDevice, PieceEngine::Service},
       "Groq + on this PC",
       "engine=Groq + on this PC\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label.dump());
    std::vector<ChunkResult> pieces;
    for (const PieceEngine engine : c.engines) {
      // Each piece gets its own text, "piece 0", "piece 1" and so on.
      pieces.push_back(heard_piece("piece " + std::to_string(pieces.size()), engine));
    }
    run_take(take_of(std::move(pieces)));
    EXPECT_EQ(final_state()["engine"], c.label);
    EXPECT_TRUE(logged(c.logged));
  }
}

TEST_F(TakeOutcome, EachPieceIsWaitedForNinetySecondsFromTheStartOfItsOwnWait) {
  TakeJob job = empty_take(4);
  const std::vector<ChunkSlot> slots = job.slots;
  // Slot 1 is filled before the run starts, so once slot 0 arrives at 60 s the wait moves straight
  // on to slot 2.
  ASSERT_TRUE(slots[1].result->send(heard_piece("second")));
  std::atomic<bool> finished{false};
  std::thread finisher([&] {
    run_take(std::move(job));
    finished = true;
  });

  // One waiter means the finisher is blocked on slot 0 at 0 s.
  ASSERT_TRUE(clock.wait_for_waiters(1));
  clock.advance(std::chrono::seconds(60));
  EXPECT_TRUE(slots[0].result->send(heard_piece("first")));
  // The wait for the third piece began at 60 s at the earliest: at 140 s it still waits.
  clock.advance(std::chrono::seconds(80));
  EXPECT_TRUE(slots[2].result->send(heard_piece("third")));
  // The fourth piece never comes.
  while (!finished) {
    clock.advance(std::chrono::seconds(90));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  finisher.join();

  // (The clock ran on, so the error may already have settled to idle.)
  const std::optional<json> error = shell.wait_for_phase("error");
  ASSERT_TRUE(error);
  EXPECT_EQ((*error)["message"], "A piece of this take didn't finish transcribing.");
  // After the finisher gives up, the slot refuses late results.
  EXPECT_FALSE(slots[3].result->send(heard_piece("too late")));
  EXPECT_TRUE(inserter.texts().empty());
}

TEST_F(TakeOutcome, AnUnwritableSpoolDoesNotStopTheTake) {
  // A plain file where the spool folder should be makes the spool unwritable. Delivery and
  // last_take must not depend on it.
  config.write("spool", "a file where the spool folder belongs");
  run_take(take_of({heard_piece("still delivered")}));

  EXPECT_EQ(inserter.texts(), std::vector<std::string>{"still delivered"});
  EXPECT_EQ(final_state()["phase"], "done");
  EXPECT_EQ(last_take(), "still delivered");
}

}  // namespace
}  // namespace wisp

namespace wisp {
namespace {

// The ending of a take that is no longer the current one (a newer take records) touches
// neither the newer take's control nor the screen; the failure is only logged.
TEST_F(TakeOutcome, AnOlderTakesEndingLeavesTheNewerTakeAlone) {
  // The job from take_of carries generation 7, so generation 8 marks it as an older take.
  app->take.with([&](TakeControl& take) {
    take.generation = 8;
    take.phase = TakePhase::Recording;
  });
  run_take(take_of({failed_piece("Groq rejected the audio.")}));

  EXPECT_EQ(app->take.with([](const TakeControl& take) { return take.phase; }),
            TakePhase::Recording);
  // Not even the error state reaches the shell.
  EXPECT_TRUE(shell.states().empty());
  EXPECT_TRUE(logged("error Groq rejected the audio."));
}

}  // namespace
}  // namespace wisp
