// The punctuation that clings to the ends of spoken words ("comma." or "(um,") and is
// ignored when a word is compared with a phrase.
#pragma once

#include <string>
#include <string_view>

namespace wisp {

// The word without ! " ' , . : ; ? at either end.
std::string_view strip_edge_punctuation(std::string_view word);

// As strip_edge_punctuation, also removing ( ) and the curly double quotes “ ”.
std::string_view strip_filler_edges(std::string_view word);

// What a word is compared by: edge punctuation removed, ASCII letters lower-cased.
std::string comparison_key(std::string_view word);

}  // namespace wisp
