#include <cstdlib>

#include "offline/whisper_override.h"

namespace wisp {

std::optional<std::filesystem::path> whisper_bin_override() {
  // The wide form keeps paths outside the ANSI code page intact.
  const wchar_t* value = _wgetenv(L"WISP_WHISPER_BIN");
  if (value == nullptr || *value == L'\0') return std::nullopt;
  return std::filesystem::path(value);
}

}  // namespace wisp
