#include "base/unicode_case.h"

#include <unicode/ucasemap.h>

#include <memory>

#include "base/unicode_text.h"

namespace wisp {
namespace {

struct CaseMapCloser {
  void operator()(UCaseMap* map) const { ucasemap_close(map); }
};
using CaseMap = std::unique_ptr<UCaseMap, CaseMapCloser>;

// One map per thread: a UCaseMap must not be shared between threads.
UCaseMap* root_case_map() {
  thread_local CaseMap map = [] {
    UErrorCode status = U_ZERO_ERROR;
    return CaseMap(ucasemap_open("", 0, &status));
  }();
  return map.get();
}

}  // namespace

std::string unicode_lower(std::string_view text) {
  if (text.empty()) return {};
  const std::string valid =
      is_valid_utf8(text) ? std::string(text) : encode_utf8(decode_utf8(text));
  UCaseMap* map = root_case_map();
  if (map == nullptr) return valid;
  // Lower-casing grows a text by at most a factor of three in UTF-8; retry once
  // with the size ICU asks for, just in case.
  std::string out(valid.size() * 3 + 4, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length =
        ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), valid.data(),
                             static_cast<int32_t>(valid.size()), &status);
    if (U_SUCCESS(status)) {
      out.resize(static_cast<std::size_t>(length));
      return out;
    }
    if (status != U_BUFFER_OVERFLOW_ERROR) break;
    out.assign(static_cast<std::size_t>(length), '\0');
  }
  return valid;
}

}  // namespace wisp
