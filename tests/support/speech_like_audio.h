// Synthetic "speech" for tests and benchmarks that need a take without a voice: a voiced
// buzz (a wobbling fundamental with harmonics, its loudness swinging at a syllable rate) that
// never falls quiet except in the pauses it is given. The take cutter and the upload encoder
// treat it like speech.
#pragma once

#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace wisp::test {

struct SpeechPause {
  double at_s;
  double length_s;
};

// Mono samples of `seconds` of speech-like sound at `rate`, silent during the pauses.
inline std::vector<float> speech_like_samples(double seconds, int rate,
                                              const std::vector<SpeechPause>& pauses) {
  const auto count = static_cast<std::size_t>(seconds * rate);
  std::vector<float> samples(count);
  double phase = 0.0;
  for (std::size_t k = 0; k < count; ++k) {
    const double t = static_cast<double>(k) / rate;
    bool paused = false;
    for (const SpeechPause& pause : pauses) {
      paused = paused || (t >= pause.at_s && t < pause.at_s + pause.length_s);
    }
    const double pitch = 140.0 + 25.0 * std::sin(2 * std::numbers::pi * 0.7 * t);
    phase += 2 * std::numbers::pi * pitch / rate;
    if (paused) continue;
    const double syllables = 0.55 + 0.45 * std::sin(2 * std::numbers::pi * 4.0 * t);
    const double voice = std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase);
    samples[k] = static_cast<float>(0.25 * syllables * voice);
  }
  return samples;
}

// Writes mono samples as a 16-bit WAV file.
inline void write_wav(const std::filesystem::path& path, const std::vector<float>& samples,
                      int rate) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) throw std::runtime_error(sf_strerror(nullptr));
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
}

// The length in seconds of an audio file (any format libsndfile reads), counted by decoding it.
inline double audio_file_seconds(const std::filesystem::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file || info.samplerate <= 0) return -1.0;
  std::vector<float> buffer(4096 * static_cast<std::size_t>(info.channels));
  sf_count_t frames = 0;
  while (const sf_count_t got = sf_readf_float(file, buffer.data(), 4096)) frames += got;
  sf_close(file);
  return static_cast<double>(frames) / info.samplerate;
}

}  // namespace wisp::test
