#include "dictation/take_finisher.h"

#include <exception>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/unicode_text.h"
#include "dictation/app_state.h"
#include "dictation/controller.h"
#include "log/log.h"
#include "pipeline/collect_pieces.h"
#include "pipeline/dictionary_terms.h"
#include "pipeline/join_piece_texts.h"
#include "pipeline/take_report.h"
#include "pipeline/text_stage.h"
#include "settings/settings_file.h"

namespace wisp {
namespace {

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
  const std::uint64_t held = job.held_at_release_ms != 0 ? job.held_at_release_ms : job.held_ms;
  return job.short_tap || held < kShortestHeldSpeechMs ? kShortPressHint : kNoSpeechHint;
}

void end_with_error(const TakeJob& job, const TakeReport& report, const std::string& message) {
  AppState& app = *job.app;
  log_info(app.config_folder, timings_line(report));
  reset_take(app, job.generation);
  fail_take(app, job.generation, message);
}

// Nothing to insert is not an error: the overlay just goes away.
void end_quietly(const TakeJob& job, const TakeReport& report, std::string_view hint) {
  AppState& app = *job.app;
  log_info(app.config_folder, timings_line(report));
  log_info(app.config_folder, fmt::format("hint {}", hint));
  if (!reset_take(app, job.generation)) return;
  DictationState idle;
  idle.phase = DictationPhase::Idle;
  idle.message = std::string(hint);
  emit_state(app, job.generation, idle);
}

// A take whose capture did not stop: what its pieces said is kept where paste-again finds
// it, nothing is inserted, and the take reports the stop's error.
void keep_and_fail(const TakeJob& job, TakeReport& report) {
  keep_take_text(job, report.text);
  end_with_error(job, report, *job.stop_error);
}

void finish(const TakeJob& job, TakeReport& report) {
  AppState& app = *job.app;
  std::vector<ChunkSlot> slots = job.slots;
  const std::vector<ChunkResult> results =
      collect_pieces(std::move(slots), app.clock(), app.threads.stop_token());
  if (app.threads.stopping()) return;  // the pieces' audio stays in the spool
  add_piece_results(report, results);

  for (const ChunkResult& result : results) {
    if (!result.error) continue;
    return end_with_error(job, report, job.stop_error.value_or(*result.error));
  }

  std::vector<std::string> texts;
  for (const ChunkResult& result : results) {
    if (is_usable(result)) texts.push_back(result.text);
  }
  const std::string joined = join_piece_texts(texts);
  if (trim(joined).empty()) {
    if (job.stop_error) return end_with_error(job, report, *job.stop_error);
    return end_quietly(job, report, no_speech_hint(job));
  }

  const AppClass app_class = app.neighbours.app_context.capture_app_context();
  report.tone = std::string(app_class_name(app_class));
  const bool key_just_read = job.last_piece_cut_at_release && results.back().key_found;
  TextStageResult stage = run_text_stage(
      joined, app_class, job.settings, app.neighbours.keys,
      cancellable_chat(app.neighbours.piece_services.chat, app.threads.stop_token()),
      key_just_read);
  report.cleanup_ms = stage.cleanup_ms;
  report.cleanup_why = std::move(stage.reason);
  report.cleaned = stage.cleaned;
  report.notice = std::move(stage.notice);
  if (trim(stage.text).empty()) {
    if (job.stop_error) return end_with_error(job, report, *job.stop_error);
    return end_quietly(job, report, kNothingToInsertHint);
  }
  report.text = std::move(stage.text);
  if (job.stop_error) return keep_and_fail(job, report);

  learn_dictionary_terms(app, report.text);
  deliver_take(job, report);
}

}  // namespace

void learn_dictionary_terms(AppState& app, std::string_view text) {
  std::vector<std::string> added;
  Status saved;
  // Held across the save on purpose: a failed save must be undone before anyone else can
  // read or save a dictionary that holds the words.
  app.settings.with([&](Settings& settings) {
    std::vector<std::string>& dictionary = settings.dictionary;
    added = pick_dictionary_terms(text, dictionary);
    if (added.empty()) return;
    dictionary.insert(dictionary.end(), added.begin(), added.end());
    saved = save_settings(app.config_folder, settings);
    if (!saved) dictionary.resize(dictionary.size() - added.size());
  });
  if (added.empty()) return;
  if (!saved) {
    log_error(app.config_folder, fmt::format("dictionary save: {}", saved.error()));
    return;
  }
  for (const std::string& word : added) {
    log_info(app.config_folder, fmt::format("dictionary +{}", word));
  }
}

void run_take(TakeJob job) {
  if (!job.app) return;
  TakeReport report = report_for(job);
  // The controller stays busy until the take ends, so even an unexpected failure must end it.
  try {
    finish(job, report);
  } catch (const std::exception& error) {
    log_error(job.app->config_folder, fmt::format("the take finisher failed: {}", error.what()));
    end_with_error(job, report, std::string(kTakeStoppedUnexpectedly));
  } catch (...) {
    end_with_error(job, report, std::string(kTakeStoppedUnexpectedly));
  }
}

}  // namespace wisp
