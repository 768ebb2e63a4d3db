// Idle transfer handles of the HTTP client, each keeping its live connection open.
// libcurl does not support one connection cache shared by concurrent threads, so
// the pool hands out whole handles instead: a thread takes a handle (and with it the
// warm connection to that origin), uses it alone, and gives it back.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <curl/curl.h>

namespace wisp {

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

// "scheme://host[:port]" of a URL, lower-cased: the key that decides which pooled
// connection a request can reuse.
std::string url_origin(std::string_view url);

class HttpHandlePool {
 public:
  using Clock = std::chrono::steady_clock;

  HttpHandlePool(std::size_t idle_per_origin, std::size_t idle_total, Clock::duration lifetime)
      : idle_per_origin_(idle_per_origin), idle_total_(idle_total), lifetime_(lifetime) {}

  // The most recently returned idle handle for the origin; null when there is none.
  CurlEasy take(std::string_view origin, Clock::time_point now);
  // Keeps the handle for later requests, dropping the oldest idle ones beyond the limits.
  void give_back(CurlEasy handle, std::string origin, Clock::time_point now);
  // Drops every idle handle, closing its connections.
  void clear();
  std::size_t idle_count(std::string_view origin) const;

 private:
  struct Idle {
    CurlEasy handle;
    std::string origin;
    Clock::time_point since;
  };

  // Moves handles idle for longer than the lifetime into `dropped`. Needs the lock.
  void take_expired(Clock::time_point now, std::vector<CurlEasy>& dropped);

  const std::size_t idle_per_origin_;
  const std::size_t idle_total_;
  const Clock::duration lifetime_;
  mutable std::mutex mutex_;
  std::vector<Idle> idle_;  // oldest first
};

}  // namespace wisp
