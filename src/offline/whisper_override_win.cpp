#include <string>

#include "base/win32_text.h"
#include "offline/whisper_override.h"

namespace wisp {

std::optional<std::filesystem::path> whisper_bin_override() {
  // The wide form keeps paths outside the ANSI code page intact.
  const std::optional<std::wstring> value = environment_variable(L"WISP_WHISPER_BIN");
  if (!value || value->empty()) return std::nullopt;
  return std::filesystem::path(*value);
}

}  // namespace wisp
