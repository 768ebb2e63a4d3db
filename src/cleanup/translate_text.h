// Translates a transcript into English with a chat model, for pieces whose language the
// speech translation path would handle poorly (mixed or romanised speech).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cleanup/chat_completer.h"
#include "keystore/secret.h"

namespace wisp {

// The accepted translation, or nothing. Tries the models of cleanup_models in order, moving
// on only while a model is missing; the first model that answers decides. A blank transcript
// never reaches the service. Blocks for the chat calls; safe to run on any worker thread.
std::optional<std::string> translate_text(std::string_view transcript,
                                          std::string_view cleanup_model, const Secret& api_key,
                                          const ChatCompleter& complete_chat);

// True when the sanitised answer is not empty, does not open like a chat reply ("here is",
// "here's", "sure,", "translation", any case) and is not much longer than the source
// (kMaxGrowth times its length plus kGrowthAllowance characters, in the .cpp).
bool accept_translation(std::string_view source, std::string_view answer);

}  // namespace wisp
