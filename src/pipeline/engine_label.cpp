#include "pipeline/engine_label.h"

#include <algorithm>

namespace wisp {

std::optional<std::string> engine_label(const std::vector<ChunkResult>& results) {
  const auto used = [&results](std::string_view engine) {
    return std::any_of(results.begin(), results.end(),
                       [engine](const ChunkResult& r) { return r.engine == engine; });
  };
  const bool service = used(kServiceEngine);
  const bool device = used(kOnDeviceEngine);
  if (service && device) return "Groq + on this PC";
  if (service) return std::string(kServiceEngine);
  if (device) return std::string(kOnDeviceEngine);
  return std::nullopt;
}

}  // namespace wisp
