/*
 * Accepts a file as a whisper.cpp model only when its size lies within the model bounds and its
 * first four bytes are the ggml magic; the cheap size check runs first.
 */
#include "offline/model_file_check.h"

#include <array>
#include <fstream>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "base/path_text.h"

namespace wisp {
namespace {

// The format's magic 0x67676d6c ("ggml"), stored little-endian.
constexpr std::string_view kGgmlMagic = "lmgg";

}  // namespace

Status check_model_file(const std::filesystem::path& file) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  if (error) return fail(fmt::format("{}: {}", path_to_utf8(file.filename()), error.message()));
  if (size < kMinimumModelBytes || size > kMaximumModelBytes) {
    return fail(fmt::format("{} has {} bytes, not a model's size", path_to_utf8(file.filename()),
                            size));
  }
  std::array<char, kGgmlMagic.size()> start{};
  std::ifstream in(file, std::ios::binary);
  in.read(start.data(), static_cast<std::streamsize>(start.size()));
  // A short or failed read leaves the stream failed and is refused like a wrong magic.
  if (!in || std::string_view(start.data(), start.size()) != kGgmlMagic) {
    return fail(fmt::format("{} is not a whisper.cpp model", path_to_utf8(file.filename())));
  }
  return {};
}

}  // namespace wisp
