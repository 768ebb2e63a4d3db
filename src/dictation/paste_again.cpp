#include "dictation/paste_again.h"

#include <exception>

#include <fmt/format.h>

#include "dictation/controller.h"
#include "dictation/controller_parts.h"
#include "settings/pending_take.h"

namespace wisp {

namespace {

Result<InsertOutcome> insert(AppState& app, const std::string& text) {
  try {
    return app.neighbours.inserter.insert_text(text);
  } catch (const std::exception& error) {
    return fail(error.what());
  } catch (...) {
    return fail("unknown error");
  }
}

// A verified paste of the spooled take means it is delivered; the spool need not keep it.
void forget_pending_take(AppState& app, const std::string& text) {
  const std::optional<PendingTake> pending = read_pending_take(app.config_folder);
  if (pending && pending->text == text) (void)remove_pending_take(pending->folder);
}

void run_paste_again(AppState& app, const std::string& text) {
  remember_target_window(app);
  const Result<InsertOutcome> outcome = insert(app, text);
  if (!outcome) {
    fail_take(app, fmt::format("Couldn't paste the last take ({}).", outcome.error()));
    return;
  }
  if (!outcome->typed && outcome->verified) {
    forget_pending_take(app, text);
    emit_state(app, state_of("done", std::string("Inserted")));
  } else {
    emit_state(app, state_of("typed", std::string("Typed")));
  }
  settle_to_idle(app, current_generation(app), kSettleAfterInsert);
}

}  // namespace

void start_paste_again(AppState& app, std::string text) {
  app.threads.spawn("wisp-paste", [&app, text = std::move(text)] { run_paste_again(app, text); });
}

}  // namespace wisp
