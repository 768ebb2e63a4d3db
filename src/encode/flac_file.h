// The preferred upload file: a FLAC stream built with libFLAC, tuned for speed over size.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace wisp {

// A complete 16 kHz mono 16-bit FLAC file (marker, STREAMINFO with the final totals and MD5, then
// fixed 2048-sample frames), or nothing when libFLAC rejects its settings or fails to encode.
// Runs on the calling thread.
std::optional<std::string> flac_file(std::span<const std::int16_t> samples);

}  // namespace wisp
