#include "dictation/paste_again.h"

#include <fmt/format.h>

#include "base/unicode_text.h"
#include "dictation/controller.h"
#include "dictation/controller_parts.h"
#include "dictation/take_finisher.h"
#include "insert/serial_insertion.h"
#include "settings/pending_take.h"

namespace wisp {

namespace {

// A verified paste of the spooled take means it is delivered; the spool need not keep it.
void forget_pending_take(AppState& app, const std::string& text) {
  const std::optional<PendingTake> pending = read_pending_take(app.config_folder);
  // A folder left behind is only offered once more at the next start.
  if (pending && pending->text == text) (void)remove_pending_take(pending->folder);
}

void paste_text(AppState& app, std::uint64_t generation, const std::string& text) {
  const Result<InsertOutcome> outcome =
      insert_serially(app.neighbours.inserter, text, app.threads.stop_token());
  if (app.threads.stopping()) return;
  if (!outcome) {
    reset_take(app, generation);
    fail_take(app, generation, fmt::format("Couldn't paste the last take ({}).", outcome.error()));
    return;
  }
  const bool pasted_and_verified = !outcome->typed && outcome->verified;
  if (pasted_and_verified) forget_pending_take(app, text);
  if (!reset_take(app, generation)) return;
  if (pasted_and_verified) {
    emit_state(app, generation, state_of(DictationPhase::Done, std::string("Inserted")));
  } else {
    emit_state(app, generation, state_of(DictationPhase::Typed, std::string("Typed")));
  }
  settle_to_idle(app, generation, kSettleAfterInsert);
}

// The spooled pieces go through the take pipeline as a take of their own: the same engine
// choice, text stage, history and insertion, under the spool folder's take id.
void transcribe_spooled_take(AppState& app, std::uint64_t generation, const PendingTake& pending) {
  emit_state(app, generation, state_of(DictationPhase::Transcribing));
  const std::string take_id = pending.folder.filename().string();
  TakeJob job{.app = &app,
              .slots = start_spooled_piece_workers(app, take_id, pending.audio_files),
              .settings = app.settings.copy(),
              .take_id = take_id,
              .generation = generation,
              .released_at = app.clock().now()};
  run_take(std::move(job));
}

void run_paste_again(AppState& app, std::uint64_t generation) {
  remember_target_window(app);
  std::optional<std::string> text = app.last_take.copy();
  std::optional<PendingTake> pending;
  if (!text) {
    pending = read_pending_take(app.config_folder);
    if (pending) text = pending->text;
  }
  if (text && !trim(*text).empty()) return paste_text(app, generation, *text);
  if (pending && !pending->text && !pending->audio_files.empty()) {
    return transcribe_spooled_take(app, generation, *pending);
  }
  reset_take(app, generation);
  fail_take(app, generation, std::string(kNoTakeToPasteMessage));
}

}  // namespace

void start_paste_again(AppState& app, std::uint64_t generation) {
  spawn_take_thread(app, generation, TakeOwner::WhileBusy, "wisp-paste",
                    [&app, generation] { run_paste_again(app, generation); });
}

}  // namespace wisp
