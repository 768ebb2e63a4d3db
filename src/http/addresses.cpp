/*
 * Reads address settings from the environment and vets them with libcurl's URL parser, so the
 * check reads a URL the same way a transfer does. check_address accepts https, or http to a
 * loopback host, and when it refuses, names only the scheme, host and port. address_for_log parses
 * again and strips user, password and query before the address is shown. Parsed handles and
 * libcurl strings are released through the two deleters.
 */
#include "http/addresses.h"

#include <charconv>
#include <cstdlib>
#include <memory>
#include <optional>

#include <curl/curl.h>
#include <fmt/format.h>

#include "base/unicode_text.h"

namespace wisp {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

// One part of a URL as libcurl reads it (the same reading the transfer uses); none
// when the URL does not parse or lacks the part.
std::optional<std::string> url_part(CURLU* url, CURLUPart which) {
  char* raw = nullptr;
  // Any failure or missing part becomes none, and the caller turns that into an empty string.
  if (curl_url_get(url, which, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  const std::unique_ptr<char, CurlTextDeleter> text(raw);
  return std::string(text.get());
}

bool is_loopback_ipv4(std::string_view host) {
  int octets = 0;
  int first = -1;
  while (true) {
    int value = 0;
    const auto [end, error] = std::from_chars(host.data(), host.data() + host.size(), value);
    if (error != std::errc() || end == host.data() || value > 255) return false;
    if (first < 0) first = value;
    ++octets;
    host.remove_prefix(static_cast<std::size_t>(end - host.data()));
    if (host.empty()) break;
    if (host.front() != '.') return false;
    host.remove_prefix(1);
  }
  return octets == 4 && first == 127;
}

bool is_loopback_host(std::string_view host) {
  // Lowering lets "LocalHost" match. IPv6 loopback matches only in its bracketed spelling.
  const std::string lower = ascii_lower(host);
  return lower == "localhost" || lower == "[::1]" || is_loopback_ipv4(lower);
}

}  // namespace

std::string address_setting(std::string_view variable, std::string_view fallback) {
  const char* value = std::getenv(std::string(variable).c_str());
  return value != nullptr && *value != '\0' ? std::string(value) : std::string(fallback);
}

std::string without_trailing_slashes(std::string address) {
  while (!address.empty() && address.back() == '/') address.pop_back();
  return address;
}

Status check_address(std::string_view url, std::string_view variable) {
  const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed ||
      curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
    return fail(
        fmt::format("Wisp can't use the address in {}: it isn't a full http address.", variable));
  }
  const std::string scheme = ascii_lower(url_part(parsed.get(), CURLUPART_SCHEME).value_or(""));
  const std::string host = url_part(parsed.get(), CURLUPART_HOST).value_or("");
  // The scheme is lowered so "HTTPS" counts. The host is lowered inside is_loopback_host.
  if (scheme == "https" || (scheme == "http" && is_loopback_host(host))) return {};
  // The origin only: the rest of an address may hold credentials.
  std::string origin = scheme + "://" + host;
  if (const auto port = url_part(parsed.get(), CURLUPART_PORT)) origin += ":" + *port;
  return fail(fmt::format(
      "Wisp won't send to {}: {} must be an https address (plain http only to this PC).", origin,
      variable));
}

std::string address_for_log(std::string_view url) {
  const std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed ||
      curl_url_set(parsed.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) {
    return "(an unreadable address)";
  }
  // A null value removes that part from the parsed URL before it is read back.
  curl_url_set(parsed.get(), CURLUPART_USER, nullptr, 0);
  curl_url_set(parsed.get(), CURLUPART_PASSWORD, nullptr, 0);
  curl_url_set(parsed.get(), CURLUPART_QUERY, nullptr, 0);
  return url_part(parsed.get(), CURLUPART_URL).value_or("(an unreadable address)");
}

}  // namespace wisp
