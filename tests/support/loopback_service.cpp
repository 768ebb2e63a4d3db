#include "support/loopback_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <httplib.h>

namespace wisp::test {
namespace {

// Size of the pool that runs the connection tasks httplib queues.
constexpr std::size_t kWorkerThreads = 16;

// Counts the connections the server accepts: httplib hands each accepted socket to
// its task queue exactly once.
class CountingTaskQueue : public httplib::TaskQueue {
 public:
  // Holds a reference, so the service's counter must outlive the queue.
  explicit CountingTaskQueue(std::atomic<int>& accepted)
      : accepted_(accepted), pool_(kWorkerThreads) {}
  void enqueue(std::function<void()> task) override {
    // Counted before the hand-off, so accepted_connections includes connections no worker has
    // picked up yet.
    ++accepted_;
    pool_.enqueue(std::move(task));
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  std::atomic<int>& accepted_;
  httplib::ThreadPool pool_;
};

// Any non-IPv4 address gives -1, which never equals a bound port, so such sockets are always
// skipped.
int socket_port(const sockaddr_storage& address) {
  if (address.ss_family != AF_INET) return -1;
  return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
}

// Shuts down this process's accepted sockets on the server port: the one to the given
// client port, or all of them. httplib offers handlers no way to drop a connection.
void shut_down_connections(int server_port, std::optional<int> client_port) {
  std::error_code error;
  // With the error_code overload an unreadable directory gives an empty loop instead of an
  // exception, and nothing is shut down.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    const std::string name = entry.path().filename().string();
    int fd = -1;
    // Skips entries whose name does not parse as a number.
    if (std::from_chars(name.data(), name.data() + name.size(), fd).ec != std::errc()) continue;
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t local_size = sizeof local;
    socklen_t peer_size = sizeof peer;
    // getsockname fails on descriptors that are not sockets.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0) continue;
    // getpeername fails on unconnected sockets, so the listening socket itself is never shut down
    // here.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0) continue;
    if (socket_port(local) != server_port) continue;
    // For example, with server port 8080 and client port 51000, only the accepted socket 8080 to
    // 51000 is shut; with no client port every accepted 8080 socket is.
    if (client_port && socket_port(peer) != *client_port) continue;
    ::shutdown(fd, SHUT_RDWR);
  }
}

// The four-iterator std::equal makes strings of different lengths unequal; the unsigned char cast
// keeps tolower defined for bytes above 127.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

// Copies everything but the body, parts and JSON, which the routes and answer fill in.
RecordedRequest recorded_basics(const httplib::Request& request) {
  RecordedRequest recorded;
  recorded.method = request.method;
  recorded.path = request.path;
  for (const auto& [name, value] : request.headers) recorded.headers.emplace_back(name, value);
  recorded.remote_port = request.remote_port;
  return recorded;
}

}  // namespace

// Empty both when the header is absent and when it is present with an empty value; has_header
// tells these apart.
std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_case(key, name)) return value;
  }
  return "";
}

bool RecordedRequest::has_header(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& header) { return equals_ignoring_case(header.first, name); });
}

// Matches names exactly, case included, unlike the header lookups; the pointer stays valid only
// while parts is unchanged.
const RecordedPart* RecordedRequest::part(std::string_view name) const {
  for (const RecordedPart& p : parts) {
    if (p.name == name) return &p;
  }
  return nullptr;
}

std::vector<std::string> RecordedRequest::part_names() const {
  std::vector<std::string> names;
  for (const RecordedPart& p : parts) names.push_back(p.name);
  return names;
}

LoopbackService::LoopbackService() : server_(std::make_unique<httplib::Server>()) {
  // A client that hangs up mid-answer must not kill the test program.
  std::signal(SIGPIPE, SIG_IGN);
  // Each queue httplib creates shares the one accepted_ counter.
  server_->new_task_queue = [this] { return new CountingTaskQueue(accepted_); };
  // A high limit keeps a client on one connection across many requests, so connection counts stay
  // meaningful.
  server_->set_keep_alive_max_count(100000);
  server_->set_keep_alive_timeout(10);
  // Headers and body go out in separate writes; Nagle would hold the body ~40 ms.
  server_->set_tcp_nodelay(true);

  // The ".*" pattern sends every path here; per-path behaviour comes only from scripts_.
  server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    answer(recorded_basics(request), &response);
  });
  auto with_body = [this](const httplib::Request& request, httplib::Response& response) {
    RecordedRequest recorded = recorded_basics(request);
    recorded.body = request.body;
    answer(std::move(recorded), &response);
  };
  server_->Put(".*", with_body);
  server_->Delete(".*", with_body);
  // POST takes a ContentReader so multipart parts can be captured one at a time.
  server_->Post(".*", [this](const httplib::Request& request, httplib::Response& response,
                             const httplib::ContentReader& read) {
    RecordedRequest recorded = recorded_basics(request);
    if (request.is_multipart_form_data()) {
      read(
          [&](const httplib::MultipartFormData& part) {
            // Each part header opens a new entry; the data callback below appends to the last one,
            // so it needs a header first.
            recorded.parts.push_back({part.name, part.filename, part.content_type, ""});
            return true;
          },
          [&](const char* data, std::size_t size) {
            recorded.parts.back().data.append(data, size);
            return true;
          });
    } else {
      read([&](const char* data, std::size_t size) {
        recorded.body.append(data, size);
        return true;
      });
    }
    answer(std::move(recorded), &response);
  });

  // Port 0 or below means binding failed.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("loopback service: no port");
  // listen_after_bind blocks for the server's lifetime, so it runs on its own thread that stop
  // joins.
  listener_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only works once the accept loop runs.
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// stop returns at once when it already ran, so an earlier explicit stop is fine.
LoopbackService::~LoopbackService() { stop(); }

std::string LoopbackService::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void LoopbackService::enqueue(const std::string& path, LoopbackReply reply) {
  std::scoped_lock lock(mutex_);
  // scripts_[path] creates an empty script on first use; queued replies are taken front first,
  // each once.
  scripts_[path].queued.push_back(std::move(reply));
}

void LoopbackService::set_handler(const std::string& path, LoopbackHandler handler) {
  std::scoped_lock lock(mutex_);
  scripts_[path].handler = std::move(handler);
}

void LoopbackService::set_default(const std::string& path, LoopbackReply reply) {
  std::scoped_lock lock(mutex_);
  scripts_[path].fallback = std::move(reply);
}

void LoopbackService::set_recording(bool on) {
  std::scoped_lock lock(mutex_);
  recording_ = on;
}

std::vector<RecordedRequest> LoopbackService::requests() const {
  std::scoped_lock lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> LoopbackService::requests(std::string_view path) const {
  std::scoped_lock lock(mutex_);
  std::vector<RecordedRequest> matching;
  for (const RecordedRequest& request : requests_) {
    if (request.path == path) matching.push_back(request);
  }
  return matching;
}

// Records the request even for unscripted paths, then picks the queued front, else the handler,
// else the default.
LoopbackReply LoopbackService::next_reply(const RecordedRequest& request) {
  LoopbackHandler handler;
  {
    std::scoped_lock lock(mutex_);
    if (recording_) requests_.push_back(request);
    auto script = scripts_.find(request.path);
    // An unscripted path gets status 200 with body "{}" and the other LoopbackReply defaults.
    if (script == scripts_.end()) return LoopbackReply{.body = "{}"};
    if (!script->second.queued.empty()) {
      LoopbackReply reply = std::move(script->second.queued.front());
      script->second.queued.pop_front();
      return reply;
    }
    // A set handler wins over the default reply; the default is only reached when no handler
    // exists.
    if (!script->second.handler) {
      return script->second.fallback.value_or(LoopbackReply{.body = "{}"});
    }
    // Copied so the call below runs after the lock is released.
    handler = script->second.handler;
  }
  return handler(request);  // outside the lock: handlers may call back into the service
}

bool LoopbackService::wait_unless_stopping(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  // The predicate result is negated: true after the full wait, false at once, or early, when
  // stopping_ is set.
  return !stopping_changed_.wait_for(lock, wait, [this] { return stopping_; });
}

void LoopbackService::answer(RecordedRequest request, void* response_pointer) {
  // The header declares answer with a void pointer, so it needs no httplib types; it is cast back
  // here.
  auto& response = *static_cast<httplib::Response*>(response_pointer);
  if (!request.body.empty()) {
    // Parsing without exceptions marks invalid JSON as discarded, which is then stored as null; an
    // empty body leaves json untouched.
    request.json = nlohmann::json::parse(request.body, nullptr, false);
    if (request.json.is_discarded()) request.json = nullptr;
  }
  const int client_port = request.remote_port;
  const LoopbackReply reply = next_reply(request);

  // When stop arrives during the delay, the handler returns with the response untouched.
  if (reply.delay.count() > 0 && !wait_unless_stopping(reply.delay)) return;
  if (reply.close_without_answer) {
    // Shuts only the socket from this client's port, so other connections keep working.
    shut_down_connections(port_, client_port);
    return;
  }
  response.status = reply.status;
  for (const auto& [name, value] : reply.headers) response.set_header(name, value);

  if (reply.cut_after) {
    // With a 100-byte body and cut_after 40, Content-Length says 100, the first call writes 40
    // bytes, and the next call at offset 40 returns false.
    const std::size_t cut = std::min(*reply.cut_after, reply.body.size());
    response.set_content_provider(
        reply.body.size(), reply.content_type,
        [body = reply.body, cut](std::size_t offset, std::size_t, httplib::DataSink& sink) {
          if (offset >= cut) return false;  // makes httplib drop the connection
          sink.write(body.data() + offset, cut - offset);
          return true;
        });
  } else if (reply.trickle_bytes > 0) {
    // An empty body becomes "x" so the pieces have bytes to take and the modulo below never
    // divides by zero.
    const std::string body = reply.body.empty() ? std::string("x") : reply.body;
    response.set_chunked_content_provider(
        reply.content_type, [this, body, reply](std::size_t offset, httplib::DataSink& sink) {
          if (!reply.trickle_forever && offset >= body.size()) {
            sink.done();
            return true;
          }
          // Each piece waits one interval first; a stop ends the response early.
          if (!wait_unless_stopping(reply.trickle_interval)) return false;
          std::string piece;
          // offset counts bytes already sent: with body "abc" and 2-byte pieces, the finite case
          // sends "ab", "c" and then done; forever sends "ab", "ca", "bc" and so on.
          for (std::size_t i = 0; i < reply.trickle_bytes; ++i) {
            const std::size_t at = offset + i;
            if (!reply.trickle_forever && at >= body.size()) break;
            piece.push_back(body[at % body.size()]);
          }
          return sink.write(piece.data(), piece.size());
        });
  } else {
    response.set_content(reply.body, reply.content_type);
  }
}

void LoopbackService::stop() {
  {
    std::scoped_lock lock(mutex_);
    // Only the first call stops anything; later calls return here.
    if (stopping_) return;
    stopping_ = true;
  }
  // Wakes every delayed or trickling answer so its worker can finish.
  stopping_changed_.notify_all();
  server_->stop();
  // Workers wait on idle keep-alive connections; dropping them lets them finish.
  shut_down_connections(port_, std::nullopt);
  // Joined last, after the accept loop has been told to end.
  if (listener_.joinable()) listener_.join();
}

}  // namespace wisp::test
