// Pieces of the controller shared by its files: the state helper, the piece drain, the
// delayed actions of a recording take and the edges of its short-lived threads. Not for use
// outside src/dictation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dictation/app_state.h"
#include "dictation/dictation_state.h"

namespace wisp {

// A state without an engine.
inline DictationState state_of(DictationPhase phase, std::optional<std::string> message = {},
                               std::uint64_t elapsed_ms = 0, float level = 0.0f) {
  return DictationState{.phase = phase,
                        .message = std::move(message),
                        .elapsed_ms = elapsed_ms,
                        .level = level,
                        .engine = std::nullopt};
}

std::uint64_t current_generation(AppState& app);

// Starts a new generation: the take control's counter and the state queue move together.
// Called within the take lock, with the take it guards.
std::uint64_t begin_generation_locked(AppState& app, TakeControl& take);

// The level ticker's state: the event only, through the same ordering as every state.
void emit_level_tick(AppState& app, std::uint64_t generation, const DictationState& state);

// Sends Stop for a capture nobody waits for any more (the reply is dropped).
void discard_capture(AppState& app, const CaptureHandle& handle);

// Which takes a failing thread may end: a thread of an arming or recording take ends only
// such a take; the take finisher and the paste-again worker own a busy one.
enum class TakeOwner { WhileRecording, WhileBusy };

// Starts a short-lived thread of the take `generation`. An exception escaping `body` is
// logged and ends the take with the error state; so does a thread that cannot be started.
// Either way only while the take is current and in the phases `owner` allows.
bool spawn_take_thread(AppState& app, std::uint64_t generation, TakeOwner owner, std::string name,
                       std::function<void()> body);

// Ends the take `generation` after an unplanned failure (see spawn_take_thread).
void end_take_unexpectedly(AppState& app, std::uint64_t generation, TakeOwner owner);

// Takes every piece queued on the current capture, in order, and starts a chunk worker for
// each.
void drain_pieces(AppState& app);

// A piece with its place in the take.
struct ReservedPiece {
  ChunkSlot slot;
  CapturedAudio audio;
};

// Appends a slot for each piece to the take's chunk slots, indices in order, within a turn at
// the piece drain.
std::vector<ReservedPiece> reserve_chunk_slots(PieceDrain& drain,
                                               std::vector<CapturedAudio> pieces);

// Starts the worker thread "wisp-chunk-{index}" of each reserved piece. Takes no lock across
// the thread starts.
void start_chunk_workers(AppState& app, std::vector<ReservedPiece> pieces);

// The pieces of a take left in the spool, each on a chunk worker of its own that transcribes
// it as it was encoded; their slots, in the files' order.
std::vector<ChunkSlot> start_spooled_piece_workers(AppState& app, const std::string& take_id,
                                                   const std::vector<std::filesystem::path>& files);

// Emits "recording" every 80 ms while the capture records, handing its pieces to chunk
// workers; ends when the stop flag is set, after a last drain.
void start_level_ticker(AppState& app, const ActiveCapture& capture);

// 320 ms after `opened_at`, finishes the take of `generation` if the tap is still pending and
// it still records.
void open_tap_window(AppState& app, std::uint64_t generation, Instant opened_at);

}  // namespace wisp
