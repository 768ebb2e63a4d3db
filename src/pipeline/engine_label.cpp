/*
 * Names the engines behind a take by scanning its piece results for the service and the on-device
 * engine; only the combined label is spelled out here, and the single ones come from
 * piece_engine_name.
 */
#include "pipeline/engine_label.h"

#include <algorithm>

namespace wisp {

std::optional<std::string> engine_label(const std::vector<ChunkResult>& results) {
  const auto used = [&results](PieceEngine engine) {
    return std::any_of(results.begin(), results.end(),
                       [engine](const ChunkResult& r) { return r.engine == engine; });
  };
  const bool service = used(PieceEngine::Service);
  const bool device = used(PieceEngine::OnDevice);
  if (service && device) return "Groq + on this PC";
  if (service) return std::string(piece_engine_name(PieceEngine::Service));
  if (device) return std::string(piece_engine_name(PieceEngine::OnDevice));
  return std::nullopt;
}

}  // namespace wisp
