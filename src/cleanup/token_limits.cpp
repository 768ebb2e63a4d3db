/*
 * Computes the max_tokens caps from half the user text's scalar count plus a margin.
 */
#include "cleanup/token_limits.h"

#include <algorithm>
#include <cstddef>

#include "base/unicode_text.h"

namespace wisp {
namespace {

std::size_t half_length(std::string_view text) { return count_scalars(text) / 2; }

}  // namespace

std::uint32_t punctuate_token_limit(std::string_view text) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(half_length(text) + 48, 320));
}

std::uint32_t correct_token_limit(std::string_view text) {
  return static_cast<std::uint32_t>(std::min<std::size_t>(half_length(text) + 96, 320));
}

std::uint32_t translate_token_limit(std::string_view text) {
  // Here the cap applies before the margin of 96, so results run from 96 to 400, while the other
  // two stop at 320.
  return static_cast<std::uint32_t>(std::min<std::size_t>(half_length(text), 304) + 96);
}

}  // namespace wisp
