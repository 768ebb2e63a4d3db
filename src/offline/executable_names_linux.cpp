/*
 * Supplies the Linux list: the release's ".exe" names first, then the same names without an
 * extension.
 */
#include <array>

#include "offline/executable_names.h"

namespace wisp {

std::span<const std::string_view> whisper_executable_names() {
  static constexpr std::array<std::string_view, 4> kNames = {"whisper-cli.exe", "main.exe",
                                                             "whisper-cli", "main"};
  return kNames;
}

}  // namespace wisp
