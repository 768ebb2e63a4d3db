// What the controller hands a chunk worker: one job per piece, run while the user still
// speaks; the take finisher waits for the results in the pieces' slots.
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

// The body of a chunk worker thread: takes a permit, runs the piece, returns the permit and
// delivers the result to the slot. Never fails.
void run_chunk_worker(ChunkJob job);

}  // namespace wisp
