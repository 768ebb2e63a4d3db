#include "offline/download_file.h"

#include <chrono>

#include <fmt/format.h>

#include "transcribe/http_client.h"

namespace wisp {
namespace {

constexpr std::chrono::seconds kDownloadTimeout{900};
constexpr std::chrono::seconds kDownloadConnectTimeout{15};

}  // namespace

Result<std::string> download_file(const std::string& url) {
  // A client per download: a 15-minute transfer never holds one of the service's
  // pooled connections.
  HttpClient client;
  std::string body;
  HttpRequest request;
  request.url = url;
  request.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kDownloadTimeout);
  request.connect_timeout = kDownloadConnectTimeout;
  request.follow_redirects = true;
  // Models are larger than the client's in-memory limit for ordinary responses.
  request.body_sink = [&body](std::string_view bytes) {
    body.append(bytes);
    return true;
  };
  const HttpResponse response = client.send(request);
  if (!response.answered()) return fail(fmt::format("couldn't reach {}: {}", url, response.error));
  if (response.status < 200 || response.status > 299) {
    return fail(fmt::format("{} answered {}", url, response.status));
  }
  if (!response.completed()) return fail(fmt::format("reading {} failed: {}", url, response.error));
  return body;
}

}  // namespace wisp
