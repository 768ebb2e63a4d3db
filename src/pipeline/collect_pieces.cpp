/*
 * Gathers a take's piece results in index order, waiting on each slot's one-shot channel in turn
 * and putting a not-delivered error result wherever a slot has no channel or yields nothing.
 */
#include "pipeline/collect_pieces.h"

#include <algorithm>
#include <optional>
#include <string>

namespace wisp {
namespace {

ChunkResult not_delivered() {
  ChunkResult result;
  result.error = std::string(kPieceNotDeliveredMessage);
  return result;
}

}  // namespace

std::vector<ChunkResult> collect_pieces(std::vector<ChunkSlot> slots, Clock& clock,
                                        std::stop_token stop) {
  std::stable_sort(slots.begin(), slots.end(),
                   [](const ChunkSlot& a, const ChunkSlot& b) { return a.index < b.index; });
  std::vector<ChunkResult> results;
  results.reserve(slots.size());
  for (const ChunkSlot& slot : slots) {
    if (!slot.result) {
      results.push_back(not_delivered());
      continue;
    }
    // The deadline is taken from the clock afresh for each slot, so three slow slots can add up to
    // 270 seconds of waiting; any empty answer becomes a not-delivered result.
    std::optional<ChunkResult> result =
        slot.result->receive_until(clock, clock.now() + kPieceDeadline, stop);
    results.push_back(result ? std::move(*result) : not_delivered());
  }
  return results;
}

}  // namespace wisp
