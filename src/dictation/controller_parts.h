// Pieces of the controller shared by its files: the state helper, the piece drain and the
// delayed actions of a recording take. Not for use outside src/dictation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dictation/app_state.h"
#include "dictation/dictation_state.h"

namespace wisp {

// A state without an engine.
inline DictationState state_of(std::string phase, std::optional<std::string> message = {},
                               std::uint64_t elapsed_ms = 0, float level = 0.0f) {
  return DictationState{.phase = std::move(phase),
                        .message = std::move(message),
                        .elapsed_ms = elapsed_ms,
                        .level = level,
                        .engine = std::nullopt};
}

std::uint64_t current_generation(AppState& app);

// Takes every piece queued on the current capture, in order, and starts a chunk worker for
// each.
void drain_pieces(AppState& app);

// A piece with its place in the take.
struct ReservedPiece {
  ChunkSlot slot;
  CapturedAudio audio;
};

// Appends a slot for each piece to the take's chunk slots, indices in order. The caller holds
// the chunk drain lock.
std::vector<ReservedPiece> reserve_chunk_slots(AppState& app, std::vector<CapturedAudio> pieces);

// Starts the worker thread "wisp-chunk-{index}" of each reserved piece. Takes no lock across
// the thread starts.
void start_chunk_workers(AppState& app, std::vector<ReservedPiece> pieces);

// Emits "recording" every 80 ms while the capture records, handing its pieces to chunk
// workers; ends when the stop flag is set, after a last drain.
void start_level_ticker(AppState& app, const ActiveCapture& capture);

// 320 ms after `opened_at`, finishes the take of `generation` if the tap is still pending and
// it still records.
void open_tap_window(AppState& app, std::uint64_t generation, Instant opened_at);

}  // namespace wisp
