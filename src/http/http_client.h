// HTTP for the process. shared_http_client() keeps the keep-alive connections to the speech
// service, pooled and shared by every thread; each download makes a client of its own with
// create(), whose connections end with it. TLS from the system's trust store, the product's
// timeouts. Nothing of the underlying library shows through this header.
//
// Thread safety: send() may be called from any number of threads at once. Each call
// blocks its caller until the exchange has finished or failed.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "keystore/secret.h"

namespace wisp {

// One part of a multipart/form-data body. An empty file name or content type is left out.
struct HttpFormPart {
  std::string name;
  std::string data;
  std::string file_name;
  std::string content_type;
};

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<HttpHeader> headers;
  // Sent as "Authorization: Bearer <token>" when not empty. The header line this client
  // builds and hands to libcurl is wiped after the exchange; what libcurl copies into its
  // own send buffer is not.
  Secret bearer_token;
  // The body: a multipart form when `parts` is not empty, else these raw bytes.
  std::string body;
  std::vector<HttpFormPart> parts;
  // Overall limit for sending, waiting and reading the body; kDefaultTimeout when unset,
  // no limit when zero.
  std::optional<std::chrono::milliseconds> timeout;
  // Limit for establishing the connection; HttpClient::kConnectTimeout when unset.
  std::optional<std::chrono::milliseconds> connect_timeout;
  // Receives the body piece by piece instead of `HttpResponse::body`; returning false
  // stops the transfer. An exception it throws ends the exchange with an error.
  std::function<bool(std::string_view)> body_sink;
  // Reads the body to its end (so the connection stays reusable) without keeping it.
  bool discard_body = false;
  // A stop request on this token abandons the exchange (seen within about a second); the
  // response then carries an error.
  std::stop_token cancel = {};
};

struct HttpResponse {
  // The response status; 0 when no response arrived (not sent, refused, timed out...).
  int status = 0;
  std::string body;
  // Empty when the exchange completed. Otherwise the client's description of what went
  // wrong: before any response when `status` is 0, else while reading the body.
  std::string error;
  // False when the request body could not be assembled; nothing was sent then.
  bool request_built = true;
  // From the start of the request to the first byte of the response.
  std::chrono::microseconds time_to_first_byte{0};
  // Where a redirect answer points, as an absolute address; empty otherwise. Redirects are
  // never followed by the client: the caller decides whether the target may be used.
  std::string redirect_url;

  bool completed() const { return error.empty(); }
  bool answered() const { return status != 0; }
};

class HttpClient {
 public:
  static constexpr std::chrono::milliseconds kConnectTimeout{5000};
  static constexpr std::chrono::milliseconds kDefaultTimeout{45000};
  static constexpr std::chrono::seconds kIdleLifetime{90};
  static constexpr std::chrono::seconds kTcpKeepAlive{30};
  static constexpr std::size_t kIdlePerHost = 4;
  // Responses kept in memory larger than this fail instead of exhausting memory.
  static constexpr std::size_t kMaxBodyBytes = 64u << 20;

  // A client of its own (a download's); fails with a short description when the
  // library cannot provide one.
  static Result<std::unique_ptr<HttpClient>> create();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  HttpResponse send(const HttpRequest& request);

  // Closes every pooled idle connection (tests, and a clean start for benchmarks).
  void close_idle_connections();

 private:
  struct Pool;
  explicit HttpClient(std::unique_ptr<Pool> pool);
  std::unique_ptr<Pool> pool_;
};

// The process-wide client, created on first use and kept until exit. Failing to create
// it is fatal ("http client").
HttpClient& shared_http_client();

}  // namespace wisp
