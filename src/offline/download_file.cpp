/*
 * Downloads one URL into a file, following redirects itself. download_to_file calls download,
 * which checks the address, makes its own HTTP client and loops over fetch_once; each fetch
 * truncates the file and streams the body in through FileSink, which stops at max_bytes. Redirect
 * targets pass check_redirect before being fetched, and the file is deleted on any failure, so
 * only a complete 2xx body stays.
 */
#include "offline/download_file.h"

#include <chrono>
#include <fstream>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "base/path_text.h"
#include "base/unicode_text.h"
#include "http/addresses.h"
#include "http/http_client.h"

namespace wisp {
namespace {

// The whole request may take 15 minutes; only connecting is held to 15 seconds.
constexpr std::chrono::seconds kDownloadTimeout{900};
constexpr std::chrono::seconds kDownloadConnectTimeout{15};
constexpr int kMaxRedirects = 10;

bool is_https(std::string_view url) {
  return url.size() >= 8 && equals_ignoring_ascii_case(url.substr(0, 8), "https://");
}

// A redirect may lead from https only to https: a download that started encrypted stays
// encrypted. Plain http on this PC (a local mirror) may lead to either.
Status check_redirect(std::string_view from, std::string_view to, std::string_view variable) {
  if (Status allowed = check_address(to, variable); !allowed) return allowed;
  // Only a downgrade is refused here: http to https and http to http pass.
  if (is_https(from) && !is_https(to)) {
    return fail("refused a redirect from https to plain http");
  }
  return {};
}

// Where one response's body goes: the file, up to the size limit.
struct FileSink {
  std::ofstream out;
  std::uint64_t written = 0;
  std::uint64_t limit = 0;
  bool too_large = false;
  bool write_failed = false;

  bool receive(std::string_view bytes) {
    // Checked before writing, so an over-limit chunk is not written at all; e.g. limit 100 with 90
    // written, a 20-byte chunk sets too_large while a 10-byte one fits.
    if (written + bytes.size() > limit) {
      too_large = true;
      return false;
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      write_failed = true;
      return false;
    }
    written += bytes.size();
    return true;
  }
};

// One request; the body of every answer (a redirect's included) lands in the file, which
// each request starts afresh.
Result<HttpResponse> fetch_once(HttpClient& client, const std::string& url,
                                const std::filesystem::path& file, std::uint64_t max_bytes,
                                const std::stop_token& stop) {
  // trunc drops what an earlier response of the same download left, so a redirect's body is
  // overwritten.
  FileSink sink{std::ofstream(file, std::ios::binary | std::ios::trunc), 0, max_bytes};
  if (!sink.out) return fail(fmt::format("couldn't create {}", path_to_utf8(file)));
  HttpRequest request;
  request.url = url;
  request.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kDownloadTimeout);
  request.connect_timeout = kDownloadConnectTimeout;
  request.body_sink = [&sink](std::string_view bytes) { return sink.receive(bytes); };
  request.cancel = stop;
  HttpResponse response = client.send(request);
  // Closing flushes, so !sink.out afterwards also catches a write that failed only at the flush.
  sink.out.close();
  if (sink.too_large) {
    return fail(fmt::format("{} is larger than {} bytes", address_for_log(url), max_bytes));
  }
  if (sink.write_failed || !sink.out) {
    return fail(fmt::format("couldn't write {}", path_to_utf8(file)));
  }
  // A stop is reported as failure even if the response looks complete.
  if (stop.stop_requested()) return fail("stopped");
  return response;
}

Status download(const std::string& first_url, std::string_view variable,
                const std::filesystem::path& file, std::uint64_t max_bytes,
                const std::stop_token& stop) {
  if (Status allowed = check_address(first_url, variable); !allowed) return allowed;
  // A client per download: a 15-minute transfer never holds one of the service's
  // pooled connections.
  Result<std::unique_ptr<HttpClient>> client = HttpClient::create();
  if (!client) return fail(fmt::format("couldn't create a download client: {}", client.error()));

  std::string url = first_url;
  for (int redirects = 0;; ++redirects) {
    Result<HttpResponse> response = fetch_once(**client, url, file, max_bytes, stop);
    if (!response) return fail(response.error());
    const std::string shown = address_for_log(url);
    if (!response->answered()) {
      return fail(fmt::format("couldn't reach {}: {}", shown, response->error));
    }
    const int status = response->status;
    // A 3xx without a redirect_url falls through and fails as a non-2xx status.
    if (status >= 300 && status <= 399 && !response->redirect_url.empty()) {
      // redirects counts those already followed: ten are followed and an eleventh redirect answer
      // fails, so at most eleven requests are made.
      if (redirects == kMaxRedirects) {
        return fail(fmt::format("{} redirects too often", address_for_log(first_url)));
      }
      const std::string target = response->redirect_url;
      if (Status allowed = check_redirect(url, target, variable); !allowed) {
        return fail(fmt::format("{} redirected elsewhere: {}", shown, allowed.error()));
      }
      url = target;
      continue;
    }
    // Status is checked before completeness, so an error page cut short is reported by its status.
    if (status < 200 || status > 299) return fail(fmt::format("{} answered {}", shown, status));
    if (!response->completed()) {
      return fail(fmt::format("reading {} failed: {}", shown, response->error));
    }
    return {};
  }
}

}  // namespace

Status download_to_file(const std::string& url, std::string_view variable,
                        const std::filesystem::path& file, std::uint64_t max_bytes,
                        std::stop_token stop) {
  Status done = download(url, variable, file, max_bytes, stop);
  if (!done) {
    std::error_code ignored;
    // Any failure, a stop or too-large body included, leaves no partial file; a missing file is
    // ignored.
    std::filesystem::remove(file, ignored);
  }
  return done;
}

}  // namespace wisp
