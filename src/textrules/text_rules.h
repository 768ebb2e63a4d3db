// The built-in text rules: pure functions that turn a few spoken habits into text
// without any model. Safe to call from any thread.
#pragma once

#include <string>
#include <string_view>

#include "textrules/corrections.h"
#include "textrules/filler.h"
#include "textrules/normalized_words.h"
#include "textrules/spoken_punctuation.h"
#include "textrules/tidy_spacing.h"

namespace wisp {

// The whole chain: drop fillers (line breaks and runs of spaces of the input are lost
// too), tidy spacing, apply the last spoken correction, then spoken punctuation.
std::string apply_text_rules(std::string_view text);

}  // namespace wisp
