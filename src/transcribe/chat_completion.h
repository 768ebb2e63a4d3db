// One chat completion with the service: the request body, the short time limit and
// the reading of the answer into Completed, Failed or ModelMissing.
#pragma once

#include <chrono>
#include <string>

#include "http/http_client.h"
#include "transcribe/service_types.h"

namespace wisp {

// A slow cleanup must never hold the text back for long.
inline constexpr std::chrono::milliseconds kChatTimeout{1200};

// {"max_tokens":N,"messages":[{"content":system,"role":"system"},{"content":user,
// "role":"user"}],"model":M,"temperature":0}; keys in alphabetical order.
std::string chat_request_body(const ChatRequest& request);

ChatOutcome read_chat_response(HttpResponse response);

// Sends the request to chat_endpoint(); nothing is retried.
ChatOutcome complete_chat(const ChatRequest& request);

}  // namespace wisp
