/*
 * Compares microphone names by their words rejoined with single spaces, so spacing differences
 * alone do not count.
 */
#include "audio/microphone_name.h"

#include "base/unicode_text.h"

namespace wisp {

std::string normalize_microphone_name(std::string_view name) {
  return join(split_words(name), " ");
}

bool same_microphone_name(std::string_view a, std::string_view b) {
  return normalize_microphone_name(a) == normalize_microphone_name(b);
}

}  // namespace wisp
