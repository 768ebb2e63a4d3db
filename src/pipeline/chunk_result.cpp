/*
 * Maps engines to display names and tells whether a piece's text can be used.
 */
#include "pipeline/chunk_result.h"

#include "base/unicode_text.h"

namespace wisp {

std::string_view piece_engine_name(PieceEngine engine) {
  switch (engine) {
    case PieceEngine::Service:
      return "Groq";
    case PieceEngine::OnDevice:
      return "On this PC";
  }
  // Reached only for a value outside the enum, as the switch covers both engines.
  return "Groq";
}

bool is_usable(const ChunkResult& result) { return !result.error && !trim(result.text).empty(); }

}  // namespace wisp
