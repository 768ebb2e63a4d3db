/*
 * Matches a file name against the platform's program name list, one ASCII-case-insensitive
 * comparison per name.
 */
#include "offline/executable_names.h"

#include "base/unicode_text.h"

namespace wisp {

bool is_whisper_executable_name(std::string_view file_name) {
  for (std::string_view name : whisper_executable_names()) {
    if (equals_ignoring_ascii_case(file_name, name)) return true;
  }
  return false;
}

}  // namespace wisp
