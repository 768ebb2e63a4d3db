// What a take's finisher learns as the take advances; it feeds the timings line, the history
// entry and the take's final state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pipeline/chunk_result.h"

namespace wisp {

struct TakeReport {
  // From the controller's take.
  std::uint64_t held_ms = 0;
  std::uint64_t open_wait_ms = 0;
  std::uint64_t stop_ms = 0;
  std::uint64_t keydown_overlay_ms = 0;
  std::optional<std::uint64_t> first_sample_ms;
  // From the pieces (add_piece_results).
  std::uint64_t encode_ms = 0;          // the largest
  std::uint64_t bytes = 0;              // the sum
  AudioFormat format = AudioFormat::Flac;  // the first piece's that has one
  std::uint64_t groq_ms = 0;            // the largest service ms
  std::uint8_t tries = 0;               // the largest
  std::optional<std::string> language;  // the first that is not blank
  std::optional<std::string> path;      // the first that is not blank
  std::optional<std::string> engine;    // engine_label
  // From the text stage and the insertion.
  std::string tone = "none";
  std::uint64_t cleanup_ms = 0;
  std::string cleanup_why;
  bool cleaned = false;
  std::optional<std::string> notice;
  std::uint64_t paste_ms = 0;
  std::uint64_t release_ms = 0;
  std::string text;
};

// Fills the fields that come from the pieces, given in index order.
void add_piece_results(TakeReport& report, const std::vector<ChunkResult>& results);

// "stages held=… open_wait=… … path=…", the take's one line of timings in the log.
std::string timings_line(const TakeReport& report);

}  // namespace wisp
