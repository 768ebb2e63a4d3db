// Waiting for the pieces of a take once the key is released.
#pragma once

#include <chrono>
#include <stop_token>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "pipeline/chunk_result.h"
#include "pipeline/chunk_worker.h"

namespace wisp {

// How long the finisher waits for each piece, counted from the moment that wait begins.
inline constexpr std::chrono::seconds kPieceDeadline{90};

inline constexpr std::string_view kPieceNotDeliveredMessage =
    "A piece of this take didn't finish transcribing.";

// The results in chunk index order. Waits for one slot after another on `clock`, each with
// its own deadline; a slot without a result by then (or without a channel at all) yields a
// piece whose error is kPieceNotDeliveredMessage, and its worker's later send is refused.
// A slow early piece delays the collection, not the transcription of later ones.
// A stop request (shutdown) ends the waiting at once; the pieces not collected by then are
// reported as not delivered.
std::vector<ChunkResult> collect_pieces(std::vector<ChunkSlot> slots, Clock& clock,
                                        std::stop_token stop = {});

}  // namespace wisp
