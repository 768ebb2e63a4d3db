#include "encode/wav_file.h"

#include "encode/resample_16k.h"

namespace wisp {
namespace {

constexpr std::uint32_t kHeaderRemainder = 36;  // the header after the RIFF size field
constexpr std::uint16_t kBytesPerSample = 2;

void put_u16(std::string& out, std::uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

void put_u32(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

}  // namespace

std::string wav_file(std::span<const std::int16_t> samples) {
  // The RIFF size fields are 32-bit; a piece is at most tens of seconds, far below the limit.
  const auto data_size = static_cast<std::uint32_t>(samples.size() * kBytesPerSample);
  std::string out;
  out.reserve(44 + data_size);
  out += "RIFF";
  put_u32(out, kHeaderRemainder + data_size);
  out += "WAVE";
  out += "fmt ";
  put_u32(out, 16);  // format chunk size
  put_u16(out, 1);   // PCM
  put_u16(out, 1);   // channels
  put_u32(out, kUploadSampleRate);
  put_u32(out, kUploadSampleRate * kBytesPerSample);
  put_u16(out, kBytesPerSample);  // bytes per sample frame
  put_u16(out, 16);               // bits per sample
  out += "data";
  put_u32(out, data_size);
  for (const std::int16_t s : samples) put_u16(out, static_cast<std::uint16_t>(s));
  return out;
}

}  // namespace wisp
