// A chat service for tests: answers from a script, in order, and keeps every request.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "cleanup/chat_completer.h"

namespace wisp::test {

// completed, failed and model_missing build the three outcome kinds a script is made of;
// model_missing carries empty text.
inline ChatOutcome completed(std::string_view text) {
  return {ChatOutcome::Kind::Completed, std::string(text)};
}
inline ChatOutcome failed(std::string_view message) {
  return {ChatOutcome::Kind::Failed, std::string(message)};
}
inline ChatOutcome model_missing() { return {ChatOutcome::Kind::ModelMissing, ""}; }

class ScriptedChat {
 public:
  explicit ScriptedChat(std::vector<ChatOutcome> answers) : answers_(std::move(answers)) {}

  // The lambda captures this, so the ScriptedChat must outlive every call through the completer.
  // Each request is recorded before the script is consulted, so calls past the script's end are
  // recorded too.
  ChatCompleter completer() {
    return [this](const ChatRequest& request) {
      requests.push_back(request);
      // A call past the script fails the test but still returns a Failed outcome, so the code
      // under test keeps running.
      if (next_ >= answers_.size()) {
        ADD_FAILURE() << "unexpected chat call " << requests.size() << " to " << request.model;
        return failed("unscripted call");
      }
      return answers_[next_++];
    };
  }

  // Lists the model of each recorded request in call order, so a test can check the fallback
  // sequence.
  std::vector<std::string> models() const {
    std::vector<std::string> out;
    for (const ChatRequest& request : requests) out.push_back(request.model);
    return out;
  }

  std::vector<ChatRequest> requests;

 private:
  std::vector<ChatOutcome> answers_;
  // Index of the next scripted answer; it only grows.
  std::size_t next_ = 0;
};

}  // namespace wisp::test
