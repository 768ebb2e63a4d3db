// The words of a text reduced to what a reader would compare: used to check that a
// rewrite kept the speaker's words.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace wisp {

// The text's words without fillers, each stripped at both ends of everything that is
// not a letter or a digit (Unicode alphabetic or numeric) and lower-cased (Unicode);
// words left empty are skipped.
std::vector<std::string> normalized_words(std::string_view text);

}  // namespace wisp
