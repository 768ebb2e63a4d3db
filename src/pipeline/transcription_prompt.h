// The context prompt sent with each piece, so the service spells the user's own terms and
// continues the style of what they dictated just before.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace wisp {

// The longest prompt, in characters (Unicode scalar values).
inline constexpr std::size_t kPromptLimit = 800;

// `dictionary` is the dictionary setting; `recent_texts` the texts of the newest history
// entries, newest first (only the first two are used). None when neither gives anything.
// A prompt over the limit is cut to it, then back to its last "|", "," or "." so that no
// term or recent text is sent half.
std::optional<std::string> build_transcription_prompt(const std::vector<std::string>& dictionary,
                                                      const std::vector<std::string>& recent_texts);

}  // namespace wisp
