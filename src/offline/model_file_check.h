// Whether a file can be a whisper.cpp model: the guard that keeps a proxy's error page,
// a truncated file or anything else that is not a model from being stored under a
// model's name, or used as one.
#pragma once

#include <cstdint>
#include <filesystem>

#include "base/result.h"

namespace wisp {

// The English models are about 148 MB (base.en) and 488 MB (small.en); no whisper model
// is smaller than the floor, and none of ours comes near the ceiling, which also bounds
// what a download may write to the disk.
inline constexpr std::uint64_t kMinimumModelBytes = 16ull << 20;
inline constexpr std::uint64_t kMaximumModelBytes = 1ull << 30;

// Success when the file begins with the ggml model format's magic number and its size
// lies between the bounds above; otherwise a short description for the log.
Status check_model_file(const std::filesystem::path& file);

}  // namespace wisp
