/*
 * Rejects a translation that is empty, opens like a chat reply, or is too long for its source.
 * Only ASCII letters are lowered, which suffices because each opening is ASCII.
 */
#include "cleanup/accept_translation.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "base/unicode_text.h"

namespace wisp {
namespace {

constexpr std::string_view kChatReplyStarts[] = {"here is", "here's", "sure,", "translation"};

}  // namespace

bool accept_translation(std::string_view source, std::string_view answer) {
  const std::string text = trim(answer);
  if (text.empty()) return false;
  const std::string lower = ascii_lower(text);
  if (std::any_of(std::begin(kChatReplyStarts), std::end(kChatReplyStarts),
                  [&](std::string_view start) { return lower.starts_with(start); })) {
    return false;
  }
  // E.g. a 10-character source allows 4 × 10 + 120 = 160 characters.
  const std::size_t source_length = std::max<std::size_t>(count_scalars(source), 1);
  return count_scalars(text) <= 4 * source_length + 120;
}

}  // namespace wisp
