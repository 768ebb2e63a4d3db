/*
 * Text clean-up helpers built on the shared Unicode routines.
 */
#include "transcribe/service_text.h"

#include "base/unicode_text.h"

namespace wisp {

std::string lenient_utf8(std::string&& bytes) {
  // Valid input is moved out untouched. Only invalid bytes pay for the decode and re-encode.
  if (is_valid_utf8(bytes)) return std::move(bytes);
  return encode_utf8(decode_utf8(bytes));
}

std::string collapse_white_space(std::string_view text) { return join(split_words(text), " "); }

std::string cut_with_ellipsis(std::string_view text, std::size_t limit) {
  if (count_scalars(text) <= limit) return std::string(text);
  // The result holds limit + 1 scalars.
  return take_scalars(text, limit) + "…";
}

}  // namespace wisp
