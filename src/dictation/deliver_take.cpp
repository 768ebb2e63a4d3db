#include "dictation/take_finisher.h"

#include <exception>
#include <future>
#include <optional>
#include <system_error>

#include <fmt/format.h>

#include "base/run_alongside.h"
#include "base/unicode_text.h"
#include "dictation/app_state.h"
#include "dictation/controller.h"
#include "insert/serial_insertion.h"
#include "log/log.h"
#include "log/private_files.h"
#include "settings/atomic_file.h"
#include "settings/pending_take.h"

namespace wisp {
namespace {

// The spool copy only serves recovery after a crash; the take goes on without it.
void spool_text(const std::filesystem::path& config_folder, const std::string& take_id,
                std::string_view text) {
  if (take_id.empty()) return;
  const std::filesystem::path folder = take_spool_folder(config_folder, take_id);
  std::error_code error;
  create_private_folders(folder, error);
  if (error) return;
  (void)replace_file_atomically(folder / "text.txt", text);
}

void append_history(AppState& app, const TakeJob& job, const TakeReport& report) {
  app.history.append_history(app.config_folder, job.settings.history_enabled, report.text,
                             job.settings.model, report.cleaned,
                             static_cast<std::int64_t>(job.held_ms));
}

}  // namespace

std::string insert_failed_message(std::string_view error) {
  return fmt::format(
      "Couldn't insert the text ({}). It's saved in History. Paste it again with the paste "
      "hotkey.",
      error);
}

std::filesystem::path take_spool_folder(const std::filesystem::path& config_folder,
                                        std::string_view take_id) {
  return config_folder / "spool" / std::filesystem::path(take_id);
}

void keep_take_text(const TakeJob& job, const std::string& text) {
  AppState& app = *job.app;
  spool_text(app.config_folder, job.take_id, text);
  app.last_take.set(text);
}

void deliver_take(const TakeJob& job, TakeReport& report) {
  AppState& app = *job.app;
  app.last_take.set(report.text);
  // The spool copy is flushed to disk while the text is inserted; the take's end waits for it,
  // so a verified paste never removes a spool that is still being written. A crash in between
  // leaves the take's audio, which recovery transcribes again.
  std::future<void> spooled =
      run_alongside([&app, take_id = job.take_id, text = report.text] {
        spool_text(app.config_folder, take_id, text);
      });

  Clock& clock = app.clock();
  const Instant insert_start = clock.now();
  const Result<InsertOutcome> inserted =
      insert_serially(app.neighbours.inserter, report.text, app.threads.stop_token());
  if (app.threads.stopping()) return;  // the spool keeps the text for the next start
  const Instant insert_end = clock.now();
  report.paste_ms = ms_between(insert_start, insert_end);
  report.release_ms = ms_between(job.released_at, insert_end);
  spooled.wait();

  if (!inserted) {
    log_info(app.config_folder, timings_line(report));
    append_history(app, job, report);
    reset_take(app, job.generation);
    fail_take(app, job.generation, insert_failed_message(inserted.error()));
    return;
  }

  const InsertOutcome outcome = *inserted;
  const bool pasted_and_verified = !outcome.typed && outcome.verified;
  if (pasted_and_verified && !job.take_id.empty()) {
    // The text is delivered. A folder that can't be removed stays on offer (at start, and to
    // paste-again when there is no last take) until a newer take's folder outlasts it.
    if (Status removed = remove_pending_take(take_spool_folder(app.config_folder, job.take_id)); !removed) {
      log_error(app.config_folder, fmt::format("spool cleanup: {}", removed.error()));
    }
  }
  log_info(app.config_folder, timings_line(report));
  log_info(
      app.config_folder,
      fmt::format("inserted chars={} cleaned={} via={} verified={} engine={}",
                  count_scalars(report.text), report.cleaned, outcome.typed ? "typed" : "clipboard",
                  outcome.verified, report.engine.value_or("none")));
  append_history(app, job, report);
  if (!reset_take(app, job.generation)) return;

  DictationState state;
  state.phase = pasted_and_verified ? DictationPhase::Done : DictationPhase::Typed;
  state.message = report.notice ? *report.notice : (pasted_and_verified ? "Inserted" : "Typed");
  state.elapsed_ms = job.held_ms;
  state.level = 0.0f;
  state.engine = report.engine;
  emit_state(app, job.generation, state);
  settle_to_idle(app, job.generation, kSettleAfterInsert);
}

}  // namespace wisp
