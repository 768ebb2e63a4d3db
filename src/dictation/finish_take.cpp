// Ending the recording of a take and handing it to the take finisher.
#include <exception>

#include <fmt/format.h>

#include "base/ids.h"
#include "dictation/controller.h"
#include "dictation/controller_parts.h"
#include "dictation/take_finisher.h"
#include "log/log.h"

namespace wisp {

namespace {

// What finish_take takes out of the take control in one locked step.
struct StoppedTake {
  // Moved out of the take, so stopping the capture is now this code's job; reset_take finds
  // nothing to stop.
  std::optional<ActiveCapture> capture;
  std::optional<Instant> pressed_at;
  // The release time, or the moment of taking out when no release was recorded (hands-free or the
  // test button).
  Instant released_at;
  // Held time as on_up measured it at release; held_at_stop_ms is measured here up to released_at.
  std::uint64_t held_at_release_ms = 0;
  std::uint64_t held_at_stop_ms = 0;
  std::uint64_t keydown_overlay_ms = 0;
  std::uint64_t generation = 0;
  std::string take_id;
  bool short_tap = false;
};

// Only the take `generation`, and only while it records: a late timer of an ended take must
// not stop the take that followed it.
std::optional<StoppedTake> take_out_recording(AppState& app, std::uint64_t generation) {
  Clock& clock = app.clock();
  return app.take.with([&](TakeControl& take) -> std::optional<StoppedTake> {
    // A newer generation is left untouched, including its tap_pending.
    if (take.generation != generation) return std::nullopt;
    // Cleared before the phase check, so this generation's tap timer stops waiting even when the
    // take is no longer recording.
    take.tap_pending = false;
    if (take.phase != TakePhase::Recording) return std::nullopt;

    StoppedTake stopped;
    stopped.pressed_at = take.pressed_at;
    stopped.released_at = take.released_at.value_or(clock.now());
    stopped.held_at_release_ms = take.held_ms;
    stopped.short_tap = take.short_tap;
    if (take.pressed_at) {
      // Example: pressed at 1000 ms and released at 1900 ms gives held_at_stop_ms 900.
      stopped.held_at_stop_ms = ms_between(*take.pressed_at, stopped.released_at);
    } else if (take.capture) {
      stopped.held_at_stop_ms = ms_between(take.capture->recording_started, stopped.released_at);
    }
    // The take id is made from the current Unix time when arming did not give one, and is kept on
    // the take.
    if (!take.take_id) take.take_id = make_id(unix_time_ms());
    stopped.take_id = *take.take_id;
    stopped.generation = take.generation;
    stopped.keydown_overlay_ms = take.keydown_overlay_ms;
    take.short_tap = false;
    // Busy makes a later Down ignore the press and makes a second finish_take for this generation
    // return nothing.
    take.phase = TakePhase::Busy;
    take.hands_free = false;
    take.held_ms = 0;
    stopped.capture = std::move(take.capture);
    take.capture.reset();
    return stopped;
  });
}

// Press to first new sample; none when it cannot be told. Samples from before the press
// (pre-roll) mean the take had sound from the very start.
std::optional<std::uint64_t> first_sample_delay(const StoppedTake& stopped) {
  if (!stopped.pressed_at || !stopped.capture) return std::nullopt;
  const CaptureHandle& handle = stopped.capture->handle;
  // A nonzero pre-roll counts as sound from the press itself, so the delay is 0.
  if (handle.pre_roll != 0) return 0;
  if (!handle.first_sample) return std::nullopt;
  const std::optional<Instant> first = handle.first_sample->get();
  if (!first) return std::nullopt;
  return ms_between(*stopped.pressed_at, *first);
}

Result<CapturedAudio> stop_capture(AppState& app, const ActiveCapture& capture) {
  // The stop flag is set first so the level ticker ends its loop before the watcher is asked to
  // stop.
  capture.stop_flag->stop();
  auto reply = std::make_shared<OneShot<Result<CapturedAudio>>>();
  const Instant deadline = app.clock().now() + kStopLimit;
  // With no watcher, or a refused send, the stop fails at once without waiting.
  if (!app.capture || !app.capture->send(Stop{capture.handle.take_id, reply})) {
    return fail("Microphone watcher stopped.");
  }
  std::optional<Result<CapturedAudio>> answer =
      reply->receive_until(app.clock(), deadline, app.threads.stop_token());
  // An empty answer comes from the 500 ms deadline or from app shutdown through the stop token,
  // and both read as a timeout.
  if (!answer) return fail("Stopping the microphone timed out.");
  return std::move(*answer);
}

std::vector<CapturedAudio> queued_pieces(const ActiveCapture& capture) {
  if (!capture.handle.pieces) return {};
  return capture.handle.pieces->drain();
}

void start_queued_pieces(AppState& app, const ActiveCapture& capture) {
  std::vector<ReservedPiece> reserved;
  // Reserving within a drain turn keeps chunk indices in the order the pieces were cut, even while
  // the level ticker drains; the workers start after the turn.
  app.drain(
      [&](PieceDrain& drain) { reserved = reserve_chunk_slots(drain, queued_pieces(capture)); });
  start_chunk_workers(app, std::move(reserved));
}

}  // namespace

namespace {

void hand_to_finisher(AppState& app, StoppedTake& stopped) {
  const std::optional<std::uint64_t> first_sample_ms = first_sample_delay(stopped);
  if (first_sample_ms) {
    log_info(app.config_folder, fmt::format("listen keydown_first_sample_ms={}", *first_sample_ms));
  }

  std::uint64_t stop_ms = 0;
  std::optional<std::string> stop_error;
  std::vector<ChunkSlot> slots;
  bool last_piece_cut_at_release = false;
  {
    std::optional<CapturedAudio> remaining;
    if (stopped.capture) {
      // Pieces already queued get their workers before the stop wait, so their transcription runs
      // alongside it.
      start_queued_pieces(app, *stopped.capture);
      const Instant stop_started = app.clock().now();
      Result<CapturedAudio> stop = stop_capture(app, *stopped.capture);
      // During app shutdown no finisher is started and the take stays Busy.
      if (app.threads.stopping()) return;
      if (stop) {
        remaining = std::move(stop.value());
      } else {
        // The pieces cut so far still go to the finisher, which keeps their text for
        // paste-again and then reports this error.
        stop_error = stop.error();
      }
      stop_ms = ms_between(stop_started, app.clock().now());
    }
    std::vector<ReservedPiece> reserved;
    app.drain([&](PieceDrain& drain) {
      std::vector<CapturedAudio> pieces;
      if (stopped.capture) pieces = queued_pieces(*stopped.capture);
      // An empty remainder adds no slot, and last_piece_cut_at_release says whether the last slot
      // is this remainder.
      if (remaining && !remaining->samples.empty()) {
        pieces.push_back(std::move(*remaining));
        last_piece_cut_at_release = true;
      }
      reserved = reserve_chunk_slots(drain, std::move(pieces));
      // Takes all of the take's slots in the same turn as the last reservation, leaving the
      // drain's list empty.
      drain.with_chunk_slots([&](ChunkSlots& chunks) { slots.swap(chunks.slots); });
    });
    start_chunk_workers(app, std::move(reserved));
  }

  // Copied once, so a settings change during transcription does not reach this take.
  Settings settings = app.settings.copy();
  emit_state(app, stopped.generation,
             state_of(DictationPhase::Transcribing, std::nullopt, stopped.held_at_stop_ms));

  TakeJob job{.app = &app,
              .slots = std::move(slots),
              .settings = std::move(settings),
              .take_id = stopped.take_id,
              .generation = stopped.generation,
              .first_sample_measured = first_sample_ms.has_value(),
              .first_sample_ms = first_sample_ms.value_or(0),
              .released_at = stopped.released_at,
              .held_ms = stopped.held_at_stop_ms,
              .open_wait_ms = stopped.capture ? stopped.capture->open_wait_ms : 0,
              .stop_ms = stop_ms,
              .held_at_release_ms = stopped.held_at_release_ms,
              .keydown_overlay_ms = stopped.keydown_overlay_ms,
              .short_tap = stopped.short_tap,
              .last_piece_cut_at_release = last_piece_cut_at_release,
              .stop_error = std::move(stop_error)};
  // The phase stays Busy until the finisher ends the take.
  spawn_take_thread(app, stopped.generation, TakeOwner::WhileBusy, "wisp-finish",
                    [job = std::move(job)]() mutable { run_take(std::move(job)); });
}

}  // namespace

void finish_take(AppState& app, std::uint64_t generation) {
  std::optional<StoppedTake> stopped = take_out_recording(app, generation);
  if (!stopped) return;
  // The take is already Busy, which only the finisher or end_take_unexpectedly with WhileBusy can
  // end, so a throw must go there.
  try {
    hand_to_finisher(app, *stopped);
  } catch (const std::exception& error) {
    log_error(app.config_folder, fmt::format("finishing the take failed: {}", error.what()));
    end_take_unexpectedly(app, stopped->generation, TakeOwner::WhileBusy);
  } catch (...) {
    log_error(app.config_folder, "finishing the take failed");
    end_take_unexpectedly(app, stopped->generation, TakeOwner::WhileBusy);
  }
}

}  // namespace wisp
