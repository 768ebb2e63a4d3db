/*
 * Finishes a take after release. It collects the piece results and stops at the first piece error.
 * It then joins the usable texts, runs the text stage for the focused application's class, learns
 * dictionary terms and hands the text to deliver_take. The early ends log the timings line and
 * reset the take, then either fail it or return the overlay to idle with a hint. run_take wraps
 * the whole path so that a thrown exception also ends the take with an error.
 */
#include <exception>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/unicode_text.h"
#include "dictation/app_state.h"
#include "dictation/controller.h"
#include "lib/log.h"
#include "pipeline/collect_pieces.h"
#include "pipeline/deliver_take.h"
#include "pipeline/join_piece_texts.h"
#include "pipeline/learn_dictionary_terms.h"
#include "pipeline/take_jobs.h"
#include "pipeline/take_report.h"
#include "pipeline/text_stage.h"

namespace wisp {
namespace {

// A press held under 0.45 s counts as too short to hold speech when the hint is chosen.
constexpr std::uint64_t kShortestHeldSpeechMs = 450;

constexpr std::string_view kShortPressHint =
    "Hold the hotkey while you talk, or double-tap it for hands-free.";
constexpr std::string_view kNoSpeechHint =
    "Didn't catch any speech. Speak a little louder, or check the microphone in Settings.";
constexpr std::string_view kNothingToInsertHint = "Nothing to insert.";

TakeReport report_for(const TakeJob& job) {
  TakeReport report;
  report.held_ms = job.held_ms;
  report.open_wait_ms = job.open_wait_ms;
  report.stop_ms = job.stop_ms;
  report.keydown_overlay_ms = job.keydown_overlay_ms;
  if (job.first_sample_measured) report.first_sample_ms = job.first_sample_ms;
  return report;
}

// A take without speech is usually a press that was too short to say anything in.
std::string_view no_speech_hint(const TakeJob& job) {
  // held_at_release_ms wins when non-zero. With it at 0 and held_ms at 300, held is 300, which is
  // below 450, so the short-press hint is shown.
  const std::uint64_t held = job.held_at_release_ms != 0 ? job.held_at_release_ms : job.held_ms;
  return job.short_tap || held < kShortestHeldSpeechMs ? kShortPressHint : kNoSpeechHint;
}

void end_with_error(AppState& app, const TakeReport& report, const std::string& message) {
  log_info(app.config_folder, timings_line(report));
  reset_take(app);
  fail_take(app, message);
}

// Nothing to insert is not an error: the overlay just goes away.
void end_quietly(AppState& app, const TakeReport& report, std::string_view hint) {
  log_info(app.config_folder, timings_line(report));
  log_info(app.config_folder, fmt::format("hint {}", hint));
  reset_take(app);
  DictationState idle;
  idle.phase = "idle";
  idle.message = std::string(hint);
  emit_state(app, idle);
}

void finish(const TakeJob& job, TakeReport& report) {
  AppState& app = *job.app;
  // collect_pieces takes its slots by value and sorts them, and job is const, so a copy is passed.
  std::vector<ChunkSlot> slots = job.slots;
  const std::vector<ChunkResult> results = collect_pieces(std::move(slots), app.clock());
  add_piece_results(report, results);

  // Any piece error ends the whole take, even when other pieces produced text; the first failing
  // piece's message is the one shown.
  for (const ChunkResult& result : results) {
    if (result.error) return end_with_error(app, report, *result.error);
  }

  std::vector<std::string> texts;
  for (const ChunkResult& result : results) {
    if (is_usable(result)) texts.push_back(result.text);
  }
  const std::string joined = join_piece_texts(texts);
  // An empty join means no piece had usable text, and that is reported as a hint, not as an error.
  if (trim(joined).empty()) return end_quietly(app, report, no_speech_hint(job));

  const AppClass app_class = app.neighbours.app_context.capture_app_context();
  report.tone = std::string(app_class_name(app_class));
  TextStageResult stage = run_text_stage(joined, app_class, job.settings, app.neighbours.keys,
                                         app.neighbours.piece_services.chat);
  report.cleanup_ms = stage.cleanup_ms;
  report.cleanup_why = std::move(stage.reason);
  report.cleaned = stage.cleaned;
  report.notice = std::move(stage.notice);
  if (trim(stage.text).empty()) return end_quietly(app, report, kNothingToInsertHint);
  report.text = std::move(stage.text);

  learn_dictionary_terms(app, report.text);
  deliver_take(job, report);
}

}  // namespace

void run_take(TakeJob job) {
  // With no app pointer there is nothing to log to, reset or report the end through.
  if (!job.app) return;
  TakeReport report = report_for(job);
  // The controller stays busy until the take ends, so even an unexpected failure must end it.
  try {
    finish(job, report);
  } catch (const std::exception& error) {
    end_with_error(*job.app, report, error.what());
  } catch (...) {
    end_with_error(*job.app, report, "The take stopped unexpectedly.");
  }
}

}  // namespace wisp
