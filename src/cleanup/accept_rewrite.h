// Decides whether a chat model's rewrite of a transcript kept the speaker's words.
#pragma once

#include <string_view>

#include "cleanup/cleanup_result.h"
#include "transcribe/service_types.h"

namespace wisp {

inline constexpr std::string_view kRewriteNotUsableNotice =
    "Cleanup was skipped because the rewrite didn't look usable.";

// One attempt's result. A Failed outcome keeps the built-in-rules text with the failure
// message as the reason and no notice. An answer is accepted when its words (fillers and edge
// punctuation aside) all come from the transcript and it drops at most max(4, n/3) of the
// transcript's n words; the accepted text gets the spoken corrections and punctuation rules.
// A rejected answer keeps the built-in-rules text and carries the notice. A ModelMissing
// outcome is the caller's to handle; here it counts as an empty answer.
CleanupResult accept_rewrite(std::string_view transcript, const ChatOutcome& outcome);

}  // namespace wisp
