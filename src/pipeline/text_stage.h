// The text stage of a take: the joined transcript through the built-in rules and the cleanup
// pass, when a key is stored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cleanup/chat_completer.h"
#include "context/app_class.h"
#include "keystore/api_key.h"
#include "settings/settings.h"

namespace wisp {

struct TextStageResult {
  std::string text;
  std::string reason;                 // logged as cleanup_why; empty when the stage did not run
  std::optional<std::string> notice;  // shown with the take's final state
  bool cleaned = false;               // the cleanup rewrite was applied
  std::uint64_t cleanup_ms = 0;       // 0 when the stage did not run
};

// Without a key (none stored, or the store cannot be read) the joined text goes on unchanged:
// no rules, no cleanup. Otherwise clean_transcript runs with the take's `verbatim`,
// `cleanupEnabled` and `cleanupModel`; the key is wiped afterwards. Blocks for the chat calls.
//
// `key_just_read`: this take read a key from the store after the release (its last piece
// did). When the cleanup pass will not ask the service, that answers whether there is a key,
// and the store is not asked again; the key itself is read only for the chat calls.
TextStageResult run_text_stage(std::string_view joined, AppClass app_class,
                               const Settings& settings, ApiKeyStore& keys,
                               const ChatCompleter& chat, bool key_just_read = false);

}  // namespace wisp
