// Text that held an API key. Its bytes are overwritten with zeros before the
// memory is released, on every path (destruction, reassignment, move-from,
// growth). Anything derived from a key (trimmed, decoded, re-encoded) is built
// in a Secret or examined in place through view(); a plain std::string or
// std::u32string copy would be freed with the key still in it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wisp {

// Overwrites memory in a way the optimiser may not remove.
void wipe_memory(void* data, std::size_t size);

class Secret {
 public:
  Secret() = default;
  explicit Secret(std::string_view text) : text_(text) {}
  Secret(const Secret& other) : text_(other.text_) {}
  Secret(Secret&& other) noexcept;
  Secret& operator=(const Secret& other);
  Secret& operator=(Secret&& other) noexcept;
  ~Secret() { wipe(); }

  std::string_view view() const { return text_; }
  bool empty() const { return text_.empty(); }
  std::size_t size() const { return text_.size(); }
  bool operator==(const Secret& other) const { return text_ == other.text_; }

  // Room for `size` bytes without a later move of the content.
  void reserve(std::size_t size);
  // Appends bytes; when the buffer must grow, the old one is wiped before release.
  void append(std::string_view bytes);

  // Zeros the content (including spare capacity) and empties it.
  void wipe();

 private:
  std::string text_;
};

}  // namespace wisp
