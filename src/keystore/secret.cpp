/*
 * Keeps a Secret's bytes from outliving it: each path that drops or replaces a buffer (wipe,
 * growth, move, assignment) zeroes it first through wipe_memory, whose volatile stores the
 * compiler may not remove.
 */
#include "keystore/secret.h"

#include <algorithm>
#include <utility>

namespace wisp {

void wipe_memory(void* data, std::size_t size) {
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = 0;
}

void Secret::wipe() {
  // Zero the whole buffer, not just the used part: earlier content may linger past size().
  text_.resize(text_.capacity());
  wipe_memory(text_.data(), text_.size());
  text_.clear();
}

void Secret::reserve(std::size_t size) {
  if (size <= text_.capacity()) return;
  std::string larger;
  larger.reserve(size);
  larger.assign(text_);
  // The old buffer is zeroed only after its content is copied into larger; the swap then hands the
  // wiped one to the temporary that frees it.
  wipe();
  text_.swap(larger);
}

void Secret::append(std::string_view bytes) {
  const std::size_t size = text_.size() + bytes.size();
  // Growth at least doubles capacity, so a key built by many small appends is copied and wiped few
  // times; e.g. capacity 15 holding 10 bytes, appending 8 reserves max(18, 30) = 30.
  if (size > text_.capacity()) reserve(std::max(size, 2 * text_.capacity()));
  text_.append(bytes);
}

Secret::Secret(Secret&& other) noexcept : text_(other.text_) { other.wipe(); }

Secret& Secret::operator=(const Secret& other) {
  if (this != &other) {
    wipe();
    text_ = other.text_;
  }
  return *this;
}

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    wipe();
    text_ = other.text_;
    other.wipe();
  }
  return *this;
}

}  // namespace wisp
