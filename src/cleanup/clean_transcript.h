// The cleanup pass of a take: built-in text rules, then a chat model's punctuated rewrite,
// used only when it kept the speaker's words.
#pragma once

#include <string>
#include <string_view>

#include "cleanup/chat_completer.h"
#include "cleanup/cleanup_result.h"
#include "context/app_class.h"
#include "keystore/secret.h"

namespace wisp {

// The take's settings that steer the pass (`verbatim`, `cleanupEnabled`, `cleanupModel`).
struct CleanupSettings {
  bool verbatim = false;
  bool cleanup_enabled = true;
  std::string cleanup_model;
};

inline constexpr std::string_view kRewriteNotUsableNotice =
    "Cleanup was skipped because the rewrite didn't look usable.";

// Never fails: a failed or unusable rewrite leaves the built-in-rules text, with the reason
// saying why. The verbatim setting skips even the built-in rules. Makes at most two chat
// calls per model of cleanup_models; blocks for them. Reads only its arguments, so any thread
// may run it. The key is copied into each request and never logged.
CleanupResult clean_transcript(std::string_view transcript, AppClass app_class,
                               const CleanupSettings& settings, const Secret& api_key,
                               const ChatCompleter& complete_chat);

// Whether clean_transcript would ask the chat service about this transcript, and so needs the
// key itself rather than only knowing that there is one.
bool cleanup_asks_service(const CleanupSettings& settings, AppClass app_class,
                          std::string_view transcript);

// Whether a chat model's rewrite kept the speaker's words, as one attempt's result. A Failed
// outcome keeps the built-in-rules text with the failure message as the reason and no notice.
// An answer is accepted when its words (fillers and edge punctuation aside) all come from the
// transcript and it drops only a few of the transcript's words (kMinDroppedWords, or
// 1/kDroppedShare of a longer transcript's, in the .cpp); the accepted text gets the spoken
// corrections and punctuation rules. A rejected answer keeps the built-in-rules text and
// carries the notice. A ModelMissing outcome is the caller's to handle; here it counts as an
// empty answer.
CleanupResult accept_rewrite(std::string_view transcript, const ChatOutcome& outcome);

}  // namespace wisp
