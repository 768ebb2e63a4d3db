// The shared-mode mix format as the capture stream's sample formats.
#include <fmt/format.h>

#include <string>

#include "audio/wasapi_win.h"

namespace wisp {
namespace {

// KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT. Spelled out because the SDK's definitions need
// INITGUID or a link library; the wave format tag sits in the first field of each.
constexpr GUID kPcmSubtype = {
    WAVE_FORMAT_PCM, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
constexpr GUID kFloatSubtype = {
    WAVE_FORMAT_IEEE_FLOAT, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

enum class Encoding { Pcm, Float, Unknown };

Encoding encoding_of(const WAVEFORMATEX& format) {
  if (format.wFormatTag == WAVE_FORMAT_PCM) return Encoding::Pcm;
  if (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT) return Encoding::Float;
  if (format.wFormatTag != WAVE_FORMAT_EXTENSIBLE) return Encoding::Unknown;
  // A short extension block would put SubFormat past the end of what the system gave us.
  if (format.cbSize < sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX)) {
    return Encoding::Unknown;
  }
  const GUID& subtype = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format).SubFormat;
  if (IsEqualGUID(subtype, kPcmSubtype)) return Encoding::Pcm;
  if (IsEqualGUID(subtype, kFloatSubtype)) return Encoding::Float;
  return Encoding::Unknown;
}

// The sample format for an encoding and container size. Samples are read by their container:
// 24 valid bits in a 32-bit container sit in the high bits, so they read correctly as i32.
void set_sample_format(const WAVEFORMATEX& format, InputFormat& input) {
  const unsigned bits = format.wBitsPerSample;
  switch (encoding_of(format)) {
    case Encoding::Float:
      input.format_name = fmt::format("f{}", bits);
      if (bits == 32) input.format = SampleFormat::F32;
      if (bits == 64) input.format = SampleFormat::F64;
      return;
    case Encoding::Pcm:
      // 8-bit wave PCM is unsigned; every wider size is signed.
      input.format_name = bits == 8 ? std::string("u8") : fmt::format("i{}", bits);
      if (bits == 16) input.format = SampleFormat::I16;
      if (bits == 32) input.format = SampleFormat::I32;
      return;
    case Encoding::Unknown:
      if (format.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        const GUID& subtype = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format).SubFormat;
        input.format_name = fmt::format("wave subformat 0x{:08x}", subtype.Data1);
      } else {
        input.format_name = fmt::format("wave format 0x{:04x}", format.wFormatTag);
      }
      return;
  }
}

}  // namespace

Result<WaveFormatPtr> mix_format(IAudioClient* client) {
  WAVEFORMATEX* raw = nullptr;
  const HRESULT read = client->GetMixFormat(&raw);
  WaveFormatPtr format(raw);
  if (FAILED(read)) return fail(hresult_text(read));
  if (!format) return fail(hresult_text(E_POINTER));
  return format;
}

InputFormat input_format_of(const WAVEFORMATEX& format) {
  InputFormat input;
  input.sample_rate = format.nSamplesPerSec;
  input.channels = format.nChannels;
  input.format = SampleFormat::Other;
  set_sample_format(format, input);
  return input;
}

}  // namespace wisp
