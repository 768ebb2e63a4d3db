// What the controller hands the take pipeline: one job per piece (run by a chunk worker
// while the user still speaks) and one job per take (run by the take finisher after the
// release).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/one_shot.h"
#include "keystore/api_key.h"
#include "pipeline/chunk_permits.h"
#include "pipeline/chunk_result.h"
#include "pipeline/run_piece.h"
#include "settings/settings.h"

namespace wisp {

class AppState;

// One piece's place in the take; the worker sends its result once, the finisher waits for
// it with a deadline (a late result is dropped).
struct ChunkSlot {
  std::uint32_t index = 0;
  std::shared_ptr<OneShot<ChunkResult>> result = std::make_shared<OneShot<ChunkResult>>();
};

struct ChunkJob {
  // Index, audio, settings clone, the two newest history texts, config folder, take id.
  PieceJob piece;
  std::shared_ptr<OneShot<ChunkResult>> slot;
  // Shared handles, owned by AppState, which outlives every worker.
  ApiKeyStore* keys = nullptr;
  ChunkPermits* permits = nullptr;
  PieceServices services;
};

struct TakeJob {
  AppState* app = nullptr;
  std::vector<ChunkSlot> slots;  // in index order
  Settings settings;             // the take's own copy
  std::string take_id;
  std::uint64_t generation = 0;
  // Timings and flags from the controller.
  bool first_sample_measured = false;
  std::uint64_t first_sample_ms = 0;
  Instant released_at{};
  std::uint64_t held_ms = 0;  // computed at stop
  std::uint64_t open_wait_ms = 0;
  std::uint64_t stop_ms = 0;
  std::uint64_t held_at_release_ms = 0;  // recorded at the release; used when not 0
  std::uint64_t keydown_overlay_ms = 0;
  bool short_tap = false;
  // The capture stream failed to stop: the pieces cut so far are kept (spool, last take),
  // nothing is inserted, and the take ends with this error.
  std::optional<std::string> stop_error = {};
};

// The body of a chunk worker thread: takes a permit, runs the piece, returns the permit and
// delivers the result to the slot. Never fails.
void run_chunk_worker(ChunkJob job);

// The take finisher: collects the pieces, runs the text stage, learns dictionary terms,
// delivers the text, records the history and ends the take through the controller. Blocks
// its thread until the take's final state.
void run_take(TakeJob job);

}  // namespace wisp
