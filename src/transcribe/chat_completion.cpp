/*
 * Builds the chat request JSON, sends it through the shared HTTP client and sorts the answer into
 * a ChatOutcome. read_chat_response checks in order: transport errors, then model-missing answers
 * (404, or a 400 naming the model), then other non-2xx statuses, then the first choice's content
 * or refusal. Every Failed message passes through failed(), which masks keys.
 */
#include "transcribe/chat_completion.h"

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/redact_keys.h"
#include "base/unicode_text.h"
#include "http/addresses.h"
#include "transcribe/failure_message.h"
#include "transcribe/service_addresses.h"

namespace wisp {
namespace {

using nlohmann::json;

// A refusal ends up as the cleanup's reason in the log, so it is cut to that field's length
// (compact_for_log in cleanup/clean_transcript.cpp).
constexpr std::size_t kRefusalLimit = 220;
// Used both when choices is empty and when the first message has no usable content or refusal.
constexpr std::string_view kNoText = "cleanup response had no text";

ChatOutcome failed(std::string_view message) {
  return ChatOutcome{ChatOutcome::Kind::Failed, redact_keys(message)};
}
ChatOutcome completed(std::string text) {
  return ChatOutcome{ChatOutcome::Kind::Completed, std::move(text)};
}
// ModelMissing carries empty text; callers are told apart by the kind alone.
ChatOutcome model_missing() { return ChatOutcome{ChatOutcome::Kind::ModelMissing, ""}; }

// A 400 whose text says the model is unknown or not open to this key.
bool names_missing_model(std::string_view body) {
  static constexpr std::array<std::string_view, 3> kPhrases = {"does not exist", "model_not_found",
                                                               "you do not have access"};
  // The phrases are lower case, so the body is lowered before searching.
  const std::string lowered = ascii_lower(body);
  for (std::string_view phrase : kPhrases) {
    if (lowered.find(phrase) != std::string::npos) return true;
  }
  return false;
}

struct ChatMessage {
  json content;  // null when missing
  std::optional<std::string> refusal;
};

// The first choice's message of a ChatResponse, read leniently: every choice must be
// well-formed. No value in the result means "not a chat response"; an empty inner
// value means "no choices".
std::optional<std::optional<ChatMessage>> read_first_message(const json& body) {
  if (!body.is_object()) return std::nullopt;
  const auto choices = body.find("choices");
  if (choices == body.end() || !choices->is_array()) return std::nullopt;
  std::optional<ChatMessage> first;
  for (const json& choice : *choices) {
    // Every choice is checked, not just the first, so a malformed later choice makes the whole
    // answer count as not JSON.
    if (!choice.is_object()) return std::nullopt;
    const auto message = choice.find("message");
    if (message == choice.end() || !message->is_object()) return std::nullopt;
    ChatMessage read;
    if (const auto content = message->find("content"); content != message->end()) {
      // An absent content leaves the json default, null, which read_message treats as no text.
      read.content = *content;
    }
    if (const auto refusal = message->find("refusal");
        refusal != message->end() && !refusal->is_null()) {
      if (!refusal->is_string()) return std::nullopt;
      read.refusal = refusal->get<std::string>();
    }
    if (!first) first = std::move(read);
  }
  // An empty choices array leaves first empty, giving the "no choices" inner value.
  return first;
}

// The texts of a content array joined: strings as they are, objects by their `text`.
std::string joined_content(const json& content) {
  std::string text;
  for (const json& element : content) {
    if (element.is_string()) {
      text += element.get<std::string>();
    } else if (element.is_object()) {
      const auto member = element.find("text");
      if (member != element.end() && member->is_string()) text += member->get<std::string>();
    }
  }
  return text;
}

ChatOutcome read_message(const ChatMessage& message) {
  // String content is accepted as is, even if blank; only joined array content is checked for
  // being blank.
  if (message.content.is_string()) return completed(message.content.get<std::string>());
  if (message.content.is_array()) {
    std::string text = joined_content(message.content);
    if (!trim(text).empty()) return completed(std::move(text));
  }
  if (message.refusal && !trim(*message.refusal).empty()) {
    // The refusal becomes the failure message, made one line and cut to kRefusalLimit.
    return failed(cut_with_ellipsis(collapse_white_space(*message.refusal), kRefusalLimit));
  }
  return failed(kNoText);
}

}  // namespace

std::string chat_request_body(const ChatRequest& request) {
  // nlohmann::json keeps object keys sorted.
  const json body = {
      {"model", request.model},
      {"temperature", 0},
      {"max_tokens", request.max_tokens},
      {"messages", json::array({{{"role", "system"}, {"content", request.system}},
                                {{"role", "user"}, {"content", request.user}}})},
  };
  // Compact output with no indentation; error_handler_t::replace substitutes U+FFFD for invalid
  // UTF-8 instead of throwing.
  return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

ChatOutcome read_chat_response(HttpResponse response) {
  if (!response.answered()) {
    return failed(fmt::format("couldn't reach Groq: {}", response.error));
  }
  if (!response.completed()) {
    return failed(fmt::format("empty cleanup response: {}", response.error));
  }
  // The body is made valid UTF-8 before any matching or message building.
  const std::string body = valid_utf8(std::move(response.body));
  // A 404 always means a missing model, whatever the body; a 400 does only when it names one.
  if (response.status == 404) return model_missing();
  if (response.status == 400 && names_missing_model(body)) return model_missing();
  if (response.status < 200 || response.status > 299) {
    return failed(failure_message(response.status, body));
  }
  // Parsing without exceptions yields a discarded value on bad JSON; that is not an object, so the
  // result is "not JSON".
  const auto message = read_first_message(json::parse(body, nullptr, false));
  if (!message) return failed("cleanup response was not JSON");
  if (!*message) return failed(kNoText);
  return read_message(**message);
}

ChatOutcome complete_chat(const ChatRequest& request) {
  HttpRequest http;
  http.method = "POST";
  http.url = chat_endpoint();
  // The endpoint is checked before anything is sent; a refused address fails with the check's own
  // message.
  if (Status allowed = check_address(http.url, kApiBaseVariable); !allowed) {
    return failed(allowed.error());
  }
  http.headers.push_back({"Content-Type", "application/json"});
  http.bearer_token = request.api_key;
  http.body = chat_request_body(request);
  http.timeout = kChatTimeout;
  http.cancel = request.cancel;
  return read_chat_response(shared_http_client().send(http));
}

}  // namespace wisp
