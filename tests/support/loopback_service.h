// A scripted HTTP server on 127.0.0.1 that stands in for the speech service and the
// download hosts in tests. It answers any path from a per-test script, records every
// request it gets, and counts the TCP connections it accepts (so a test can see that
// a second request reused a pooled connection). Started by the constructor on an
// ephemeral port and stopped by the destructor; every member is thread-safe.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "transcribe/service_addresses.h"

namespace httplib {
class Server;
}

namespace wisp::test {

// One scripted answer.
struct LoopbackReply {
  int status = 200;
  std::string body{};
  std::string content_type = "application/json";
  std::vector<std::pair<std::string, std::string>> headers{};
  // Waited before the status line and headers are sent.
  std::chrono::milliseconds delay{0};
  // Drops the connection without sending anything.
  bool close_without_answer = false;
  // Announces the whole body but sends only this many bytes, then drops the connection.
  std::optional<std::size_t> cut_after{};
  // When not zero, the body goes out in pieces of this many bytes, one per interval.
  std::size_t trickle_bytes = 0;
  std::chrono::milliseconds trickle_interval{0};
  // Trickles the body over and over until the client gives up.
  bool trickle_forever = false;
};

// The service's paths, as the loopback service records requests under them.
inline const std::string kTranscriptions(kTranscriptionPath);
inline const std::string kTranslations(kTranslationPath);
inline const std::string kChat(kChatPath);

// A key of the right shape for the tests to store; the loopback service takes any key.
inline const std::string kTestKey = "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";

// The transcription service's answer for a piece in which it heard `text` clearly.
inline LoopbackReply heard(const std::string& text, const std::string& language = "english") {
  const nlohmann::json segment = {{"avg_logprob", -0.1}, {"no_speech_prob", 0.01}};
  return {200,
          nlohmann::json{{"text", text}, {"language", language}, {"segments", {segment}}}.dump()};
}

// The chat service's answer with `content` as the reply.
inline LoopbackReply chat_answer(const std::string& content) {
  return {200,
          nlohmann::json{{"choices", {{{"message", {{"content", content}}}}}}}.dump()};
}

struct RecordedPart {
  std::string name;
  std::string file_name;
  std::string content_type;
  std::string data;
};

struct RecordedRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<RecordedPart> parts;  // in the order they were sent (multipart bodies)
  std::string body;                 // the raw body of other requests
  nlohmann::json json;              // the body parsed as JSON; null when it is not JSON
  int remote_port = 0;              // tells the client's connections apart

  // The first header of that name (case-insensitive); empty when absent.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
  // The first part of that name; null when absent.
  const RecordedPart* part(std::string_view name) const;
  std::vector<std::string> part_names() const;
};

using LoopbackHandler = std::function<LoopbackReply(const RecordedRequest&)>;

class LoopbackService {
 public:
  LoopbackService();
  ~LoopbackService();
  LoopbackService(const LoopbackService&) = delete;
  LoopbackService& operator=(const LoopbackService&) = delete;

  // "http://127.0.0.1:PORT": a value for WISP_API_BASE and the download overrides.
  std::string base_url() const;
  std::string url(std::string_view path) const { return base_url() + std::string(path); }
  int port() const { return port_; }

  // Answers for a path, used in order: queued replies first, then the path's handler,
  // then its default reply, then 200 with "{}".
  void enqueue(const std::string& path, LoopbackReply reply);
  void set_handler(const std::string& path, LoopbackHandler handler);
  void set_default(const std::string& path, LoopbackReply reply);

  // Benchmarks turn recording off so that memory stays flat.
  void set_recording(bool on);
  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests(std::string_view path) const;
  int accepted_connections() const { return accepted_.load(); }

  // Stops answering and drops every open connection. Called by the destructor.
  void stop();

 private:
  struct Script {
    std::deque<LoopbackReply> queued;
    LoopbackHandler handler;
    std::optional<LoopbackReply> fallback;
  };

  LoopbackReply next_reply(const RecordedRequest& request);
  // Waits unless the service is stopping; false when it is.
  bool wait_unless_stopping(std::chrono::milliseconds wait);
  void answer(RecordedRequest request, void* response);

  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread listener_;
  std::atomic<int> accepted_{0};

  mutable std::mutex mutex_;
  std::condition_variable stopping_changed_;
  bool stopping_ = false;
  bool recording_ = true;
  std::map<std::string, Script, std::less<>> scripts_;
  std::vector<RecordedRequest> requests_;
};

}  // namespace wisp::test
