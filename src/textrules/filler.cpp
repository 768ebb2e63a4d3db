#include "textrules/filler.h"

#include "base/unicode_text.h"
#include "textrules/edge_punctuation.h"

namespace wisp {

bool is_filler(std::string_view word) {
  if (word.find('-') != std::string_view::npos) return false;
  if (word.find("\u2014") != std::string_view::npos) return false;
  const std::string_view core = strip_filler_edges(word);
  // Only ASCII letters can pass, so checking bytes is checking characters.
  if (core.size() < 2 || ascii_lower(core[0]) != 'u') return false;
  const char second = ascii_lower(core[1]);
  if (second != 'm' && second != 'h') return false;
  for (const char c : core.substr(2)) {
    if (ascii_lower(c) != second) return false;
  }
  return true;
}

}  // namespace wisp
