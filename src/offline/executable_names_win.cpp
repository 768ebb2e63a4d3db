/*
 * Supplies the Windows list, which holds only the release's ".exe" program names.
 */
#include <array>

#include "offline/executable_names.h"

namespace wisp {

std::span<const std::string_view> whisper_executable_names() {
  static constexpr std::array<std::string_view, 2> kNames = {"whisper-cli.exe", "main.exe"};
  return kNames;
}

}  // namespace wisp
