// Turning whisper.cpp's console output into the transcript, and the failure detail
// shown when it gave none.
#pragma once

#include <string>
#include <string_view>

namespace wisp {

// Keeps the spoken text of the output: lines are trimmed, blank lines and the
// program's own log lines ("whisper_...", "ggml_...", "main:...", "system_info...",
// timing reports such as "load time = 41.20 ms") are dropped, a leading "[...]" time stamp is removed, and the rest is
// joined with single spaces. Expects valid UTF-8.
std::string console_output_text(std::string_view output);

// Standard error for a failure message: every run of white space becomes one space, the
// ends are trimmed, and a long text is cut with "…" (kDetailLength in the .cpp).
std::string failure_detail(std::string_view standard_error);

}  // namespace wisp
