// The engine label of a take: which engines transcribed its pieces.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pipeline/chunk_result.h"

namespace wisp {

// "Groq", "On this PC", "Groq + on this PC" when both occur, or none when no piece was
// transcribed.
std::optional<std::string> engine_label(const std::vector<ChunkResult>& results);

}  // namespace wisp
