/*
 * Reads WISP_WHISPER_BIN with getenv; an unset or empty value gives no path.
 */
#include <cstdlib>

#include "offline/whisper_override.h"

namespace wisp {

std::optional<std::filesystem::path> whisper_bin_override() {
  const char* value = std::getenv("WISP_WHISPER_BIN");
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace wisp
