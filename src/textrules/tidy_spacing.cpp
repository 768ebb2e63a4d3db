#include "textrules/tidy_spacing.h"

#include "base/unicode_text.h"
#include "textrules/replace_text.h"

namespace wisp {

std::string tidy_spacing(std::string_view text) {
  std::string out = collapse_runs(trim(text), ' ');
  // One pass per mark, in this order: a later pass may see what an earlier one joined.
  for (const char mark : {',', '.', '!', '?', ';', ':'}) {
    const char spaced[] = {' ', mark};
    out = replace_all(out, std::string_view(spaced, 2), std::string_view(&mark, 1));
  }
  out = collapse_runs(out, ',');
  while (out.find(", ,") != std::string::npos) out = replace_all(out, ", ,", ",");
  out = trim(out);
  out.erase(0, out.find_first_not_of(",:;"));
  return trim(out);
}

}  // namespace wisp
