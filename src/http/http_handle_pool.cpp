/*
 * Keeps idle libcurl handles keyed by origin so that a thread can take one, and with it a warm
 * connection, use it alone and return it. Every operation runs under `mutex_`. Handles that get
 * dropped are moved into a local vector while the lock is held, so they are destroyed only after
 * the lock is released. `idle_` stays ordered oldest first: `take` picks the newest match, and
 * `give_back` appends and then evicts the oldest entries.
 */
#include "http/http_handle_pool.h"

#include <algorithm>
#include <iterator>

#include "base/unicode_text.h"

namespace wisp {

std::string url_origin(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  const std::size_t host_start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  const std::size_t host_end = url.find_first_of("/?#", host_start);
  return ascii_lower(url.substr(0, host_end));
}

// The same predicate serves both passes: moving a handle out leaves its `since` unchanged, so
// `erase_if` removes exactly the entries whose handles were moved.
void HttpHandlePool::take_expired(Clock::time_point now, std::vector<CurlEasy>& dropped) {
  auto expired = [&](const Idle& idle) { return now - idle.since > lifetime_; };
  for (Idle& idle : idle_) {
    if (expired(idle)) dropped.push_back(std::move(idle.handle));
  }
  std::erase_if(idle_, expired);
}

CurlEasy HttpHandlePool::take(std::string_view origin, Clock::time_point now) {
  // Handles are destroyed after the lock is released: closing a TLS connection writes
  // to the network.
  std::vector<CurlEasy> dropped;
  CurlEasy taken;
  {
    std::scoped_lock lock(mutex_);
    take_expired(now, dropped);
    // Searching in reverse finds the most recently returned handle for the origin.
    auto newest = std::find_if(idle_.rbegin(), idle_.rend(),
                               [&](const Idle& idle) { return idle.origin == origin; });
    if (newest != idle_.rend()) {
      taken = std::move(newest->handle);
      // `std::next(newest).base()` is the forward iterator to the same element that the reverse
      // iterator points at.
      idle_.erase(std::next(newest).base());
    }
  }
  return taken;
}

void HttpHandlePool::give_back(CurlEasy handle, std::string origin, Clock::time_point now) {
  std::vector<CurlEasy> dropped;
  {
    std::scoped_lock lock(mutex_);
    take_expired(now, dropped);
    auto same_origin = [&](const Idle& idle) { return idle.origin == origin; };
    idle_.push_back(Idle{std::move(handle), origin, now});
    // The new entry raises the origin's count by at most one, so a single eviction restores the
    // limit. The new entry is last, so `find_if` reaches it only when no older entry of that
    // origin exists.
    if (static_cast<std::size_t>(std::count_if(idle_.begin(), idle_.end(), same_origin)) >
        idle_per_origin_) {
      auto oldest = std::find_if(idle_.begin(), idle_.end(), same_origin);
      dropped.push_back(std::move(oldest->handle));
      idle_.erase(oldest);
    }
    // This trims at most one entry. It removes the oldest of any origin.
    if (idle_.size() > idle_total_) {
      dropped.push_back(std::move(idle_.front().handle));
      idle_.erase(idle_.begin());
    }
  }
}

// Swapping under the lock moves every entry out, so the connections close after the lock is
// released.
void HttpHandlePool::clear() {
  std::vector<Idle> dropped;
  {
    std::scoped_lock lock(mutex_);
    dropped.swap(idle_);
  }
}

std::size_t HttpHandlePool::idle_count(std::string_view origin) const {
  std::scoped_lock lock(mutex_);
  return static_cast<std::size_t>(std::count_if(
      idle_.begin(), idle_.end(), [&](const Idle& idle) { return idle.origin == origin; }));
}

}  // namespace wisp
