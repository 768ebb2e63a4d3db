/*
 * Single-pass string helpers that build a new string, reserving the input's size up front.
 */
#include "textrules/replace_text.h"

namespace wisp {

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t found = text.find(from); found != std::string_view::npos;
       found = text.find(from, start)) {
    out.append(text.substr(start, found - start));
    out.append(to);
    // Moving start past the match means inserted text is never rescanned and matches cannot
    // overlap. `from` must be non-empty, or start would not advance.
    start = found + from.size();
  }
  out.append(text.substr(start));
  return out;
}

std::string collapse_runs(std::string_view text, char c) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // The check is against the output's last character, so a run of any length collapses, e.g.
    // "a,,,b" gives "a,b".
    if (ch == c && !out.empty() && out.back() == c) continue;
    out.push_back(ch);
  }
  return out;
}

}  // namespace wisp
