// The WAV fallback of the upload encoding: a 44-byte header and the samples.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace wisp {

// A complete 16 kHz mono 16-bit PCM WAV file, 44 + 2 x N bytes, little-endian on every host.
std::string wav_file(std::span<const std::int16_t> samples);

}  // namespace wisp
