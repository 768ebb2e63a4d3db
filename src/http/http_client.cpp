#include "http/http_client.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include <curl/curl.h>
#include <fmt/format.h>

#include "http/http_handle_pool.h"
#include "http/tls_trust.h"

namespace wisp {
namespace {

constexpr const char* kUserAgent = "Wisp/0.1.0";
// Idle handles one client keeps over all the hosts it talks to: the service's client has one
// host, a download's the few its redirects lead to.
constexpr std::size_t kIdleTotal = 8;

[[noreturn]] void fatal(std::string_view what) {
  std::fprintf(stderr, "fatal internal error: http client: %.*s\n", static_cast<int>(what.size()),
               what.data());
  std::abort();
}

struct CurlMimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

// Request headers as libcurl wants them. The lines are zeroed before they are freed
// because one of them carries the API key.
class HeaderLines {
 public:
  HeaderLines() = default;
  HeaderLines(const HeaderLines&) = delete;
  HeaderLines& operator=(const HeaderLines&) = delete;
  ~HeaderLines() {
    for (curl_slist* node = list_; node != nullptr; node = node->next) {
      wipe_memory(node->data, std::strlen(node->data));
    }
    curl_slist_free_all(list_);
  }

  bool add(const std::string& line) {
    curl_slist* grown = curl_slist_append(list_, line.c_str());
    if (grown == nullptr) return false;
    list_ = grown;
    return true;
  }

  bool add_bearer(const Secret& token) {
    static constexpr std::string_view kPrefix = "Authorization: Bearer ";
    std::string line;
    line.reserve(kPrefix.size() + token.size());  // one allocation: no stray copies
    line.append(kPrefix).append(token.view());
    const bool added = add(line);
    wipe_memory(line.data(), line.size());
    return added;
  }

  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// Where the body of one response goes.
struct BodyReceiver {
  const HttpRequest& request;
  HttpResponse& response;
  bool too_large = false;
  // Why receiving stopped with an exception, which must not cross libcurl's frames.
  std::string thrown;

  bool receive(std::string_view bytes) {
    if (request.body_sink) return request.body_sink(bytes);
    if (request.discard_body) return true;
    if (response.body.size() + bytes.size() > HttpClient::kMaxBodyBytes) {
      too_large = true;
      return false;
    }
    response.body.append(bytes);
    return true;
  }
};

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) noexcept {
  return static_cast<const std::stop_token*>(user)->stop_requested() ? 1 : 0;
}

size_t on_body(char* data, size_t size, size_t count, void* user) noexcept {
  const size_t bytes = size * count;
  auto& receiver = *static_cast<BodyReceiver*>(user);
  try {
    return receiver.receive(std::string_view(data, bytes)) ? bytes : 0;
  } catch (const std::exception& e) {
    receiver.thrown = e.what();
  } catch (...) {
    receiver.thrown = "unknown exception";
  }
  // Any count other than `bytes` makes libcurl end the transfer with an error.
  return 0;
}

bool add_form(CURL* handle, curl_mime* mime, const std::vector<HttpFormPart>& parts) {
  for (const HttpFormPart& part : parts) {
    curl_mimepart* field = curl_mime_addpart(mime);
    if (field == nullptr) return false;
    if (curl_mime_name(field, part.name.c_str()) != CURLE_OK) return false;
    if (curl_mime_data(field, part.data.data(), part.data.size()) != CURLE_OK) return false;
    if (!part.file_name.empty() && curl_mime_filename(field, part.file_name.c_str()) != CURLE_OK) {
      return false;
    }
    if (!part.content_type.empty() &&
        curl_mime_type(field, part.content_type.c_str()) != CURLE_OK) {
      return false;
    }
  }
  return curl_easy_setopt(handle, CURLOPT_MIMEPOST, mime) == CURLE_OK;
}

void set_connection_options(CURL* handle) {
  curl_easy_setopt(handle, CURLOPT_USERAGENT, kUserAgent);
  // No other scheme, whatever an address says; redirects are left to the caller.
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // Worker threads must never see signals from the resolver's timeouts.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(HttpClient::kConnectTimeout.count()));
  curl_easy_setopt(handle, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(handle, CURLOPT_TCP_KEEPIDLE,
                   static_cast<long>(HttpClient::kTcpKeepAlive.count()));
  curl_easy_setopt(handle, CURLOPT_TCP_KEEPINTVL,
                   static_cast<long>(HttpClient::kTcpKeepAlive.count()));
  curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  // A connection idle for longer is not reused; the pool also drops its handle.
  curl_easy_setopt(handle, CURLOPT_MAXAGE_CONN,
                   static_cast<long>(HttpClient::kIdleLifetime.count()));
  // One live connection per handle: the pool's handle count is the connection count.
  curl_easy_setopt(handle, CURLOPT_MAXCONNECTS, 1L);
  if (use_native_ca_store()) {
    curl_easy_setopt(handle, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  }
}

// Sets the method and body. False when the body could not be assembled.
bool set_body(CURL* handle, const HttpRequest& request, curl_mime* mime) {
  if (!request.parts.empty()) {
    if (!add_form(handle, mime, request.parts)) return false;
  } else if (request.method != "GET" && request.method != "HEAD") {
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body.data());
  }
  if (request.method == "HEAD") {
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  } else if (request.method != "GET" && request.method != "POST") {
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  return true;
}

}  // namespace

struct HttpClient::Pool {
  struct ShareDeleter {
    void operator()(CURLSH* share) const { curl_share_cleanup(share); }
  };
  std::unique_ptr<CURLSH, ShareDeleter> share;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
  HttpHandlePool handles{kIdlePerHost, kIdleTotal, kIdleLifetime};

  // Called from libcurl's C frames, which no exception may cross: a lock that cannot be
  // taken ends the program here rather than corrupting the shared caches.
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) noexcept {
    static_cast<Pool*>(user)->locks[static_cast<std::size_t>(data)].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) noexcept {
    static_cast<Pool*>(user)->locks[static_cast<std::size_t>(data)].unlock();
  }

  CurlEasy new_handle() {
    CurlEasy handle(curl_easy_init());
    if (handle && curl_easy_setopt(handle.get(), CURLOPT_SHARE, share.get()) != CURLE_OK) {
      return nullptr;
    }
    return handle;
  }
};

Result<std::unique_ptr<HttpClient>> HttpClient::create() {
  static std::once_flag global_init;
  static CURLcode global_result = CURLE_OK;
  std::call_once(global_init, [] { global_result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (global_result != CURLE_OK) return fail(curl_easy_strerror(global_result));

  // Name lookups and TLS sessions are shared by every handle; connections are not
  // (see HttpHandlePool).
  auto pool = std::make_unique<Pool>();
  pool->share.reset(curl_share_init());
  CURLSH* share = pool->share.get();
  if (share == nullptr) return fail("couldn't create the share handle");
  const bool shared =
      curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Pool::lock) == CURLSHE_OK &&
      curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Pool::unlock) == CURLSHE_OK &&
      curl_share_setopt(share, CURLSHOPT_USERDATA, pool.get()) == CURLSHE_OK &&
      curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
      curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
  if (!shared) return fail("couldn't set up the share handle");
  return std::unique_ptr<HttpClient>(new HttpClient(std::move(pool)));
}

HttpClient::HttpClient(std::unique_ptr<Pool> pool) : pool_(std::move(pool)) {}

HttpClient::~HttpClient() {
  // Handles go before the share they point to.
  pool_->handles.clear();
}

void HttpClient::close_idle_connections() { pool_->handles.clear(); }

HttpResponse HttpClient::send(const HttpRequest& request) {
  HttpResponse response;
  const std::string origin = url_origin(request.url);
  CurlEasy handle = pool_->handles.take(origin, HttpHandlePool::Clock::now());
  if (!handle) handle = pool_->new_handle();
  if (!handle) {
    response.error = "couldn't create a transfer handle";
    return response;
  }
  CURL* curl = handle.get();

  std::array<char, CURL_ERROR_SIZE> error_buffer{};
  HeaderLines headers;
  std::unique_ptr<curl_mime, CurlMimeDeleter> mime(curl_mime_init(curl));
  BodyReceiver receiver{request, response, false, {}};

  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_buffer.data());
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  set_connection_options(curl);
  const std::chrono::milliseconds timeout = request.timeout.value_or(kDefaultTimeout);
  // Set on every request: pooled handles keep options from their previous use.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(request.connect_timeout.value_or(kConnectTimeout).count()));
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &receiver);
  if (request.cancel.stop_possible()) {
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &request.cancel);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  }

  bool built = mime != nullptr;
  for (const HttpHeader& header : request.headers) {
    built = built && headers.add(fmt::format("{}: {}", header.name, header.value));
  }
  if (!request.bearer_token.empty()) built = built && headers.add_bearer(request.bearer_token);
  // Waiting for "100 Continue" before the upload would cost a round trip per request.
  built = built && headers.add("Expect:");
  built = built && curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
  built = built && set_body(curl, request, mime.get());

  if (!built) {
    response.request_built = false;
    response.error = "couldn't build the request";
  } else {
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    curl_off_t first_byte_us = 0;
    curl_easy_getinfo(curl, CURLINFO_STARTTRANSFER_TIME_T, &first_byte_us);
    response.time_to_first_byte = std::chrono::microseconds(first_byte_us);
    if (const char* target = nullptr;
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target) {
      response.redirect_url = target;
    }
    if (!receiver.thrown.empty()) {
      response.error = fmt::format("couldn't keep the response: {}", receiver.thrown);
    } else if (receiver.too_large) {
      response.error = fmt::format("the response is larger than {} bytes", kMaxBodyBytes);
    } else if (code != CURLE_OK) {
      response.error = error_buffer[0] != '\0' ? error_buffer.data() : curl_easy_strerror(code);
    }
  }

  // The handle must not keep pointers to this call's buffers; its connection survives.
  curl_easy_reset(curl);
  pool_->handles.give_back(std::move(handle), origin, HttpHandlePool::Clock::now());
  return response;
}

HttpClient& shared_http_client() {
  // Never destroyed: worker threads may still be in a request while the process exits.
  static HttpClient* client = [] {
    Result<std::unique_ptr<HttpClient>> made = HttpClient::create();
    if (!made) fatal(made.error());
    return made->release();
  }();
  return *client;
}

}  // namespace wisp
