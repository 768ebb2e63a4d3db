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

// Never fails: a failed or unusable rewrite leaves the built-in-rules text, with the reason
// saying why. The verbatim setting skips even the built-in rules. Makes at most two chat
// calls per model of cleanup_models; blocks for them. Reads only its arguments, so any thread
// may run it. The key is copied into each request and never logged.
CleanupResult clean_transcript(std::string_view transcript, AppClass app_class,
                               const CleanupSettings& settings, const Secret& api_key,
                               const ChatCompleter& complete_chat);

}  // namespace wisp
