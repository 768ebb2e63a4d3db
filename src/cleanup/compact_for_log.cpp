/*
 * Shortens a reason for the log. Splitting it into words and rejoining them with single spaces
 * collapses white space and trims the ends.
 */
#include "cleanup/compact_for_log.h"

#include <cstddef>

#include "base/unicode_text.h"

namespace wisp {
namespace {

constexpr std::size_t kMaxCharacters = 220;

}  // namespace

std::string compact_for_log(std::string_view text) {
  std::string compact = join(split_words(text), " ");
  if (count_scalars(compact) <= kMaxCharacters) return compact;
  return take_scalars(compact, kMaxCharacters) + "…";
}

}  // namespace wisp
