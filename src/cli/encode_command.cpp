// wisp-cli encode: runs the upload encoding on an audio file, so one can hear and measure what a
// piece of a take would send to the service.
#include <fmt/format.h>
#include <sndfile.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "cli/commands.h"
#include "cli/sound_file.h"
#include "encode/encode_piece.h"
#include "warm/captured_audio.h"

namespace wisp::cli {
namespace {

constexpr const char* kEncodeUsage = "encode [--background LEVEL] IN OUT";
// Frames requested per sf_readf_float call; the block buffer holds this many frames times the
// channel count, so stereo needs 8192 floats.
constexpr sf_count_t kFramesPerRead = 4096;

// Lets unique_ptr close the FILE on every return path; in write_file the file is closed when its
// block ends, before the rename.
struct StdioCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Takes the whole string as one finite float: "0.5x" fails because stop != end, and "inf" or "nan"
// fail isfinite; std::from_chars also rejects a leading '+' or whitespace.
std::optional<float> parse_level(const std::string& text) {
  float level = 0.0f;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, level);
  if (error != std::errc() || stop != end || !std::isfinite(level)) return std::nullopt;
  return level;
}

// Any file libsndfile reads, as float samples at the file's own rate and channel count.
Result<CapturedAudio> read_audio_file(const std::string& path, float background_level) {
  SF_INFO info{};
  // If sf_open fails it returns null, and sf_strerror(nullptr) reports the error of the last
  // failed open.
  const SoundFile file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file)
    return fail(fmt::format("couldn't read audio file {}: {}", path, sf_strerror(nullptr)));
  // The channel count must fit CapturedAudio's uint16_t field and the rate must be positive before
  // the casts below.
  if (info.channels <= 0 || info.channels > std::numeric_limits<std::uint16_t>::max() ||
      info.samplerate <= 0) {
    return fail(fmt::format("couldn't read audio file {}: unsupported format", path));
  }

  CapturedAudio audio;
  audio.channels = static_cast<std::uint16_t>(info.channels);
  audio.sample_rate = static_cast<std::uint32_t>(info.samplerate);
  audio.background_level = background_level;
  std::vector<float> block(static_cast<std::size_t>(kFramesPerRead) * audio.channels);
  // The loop ends when a read returns 0 frames. Only frames times channels values are appended, so
  // a final read of 1000 stereo frames adds 2000 samples, not the whole 8192-float block.
  while (const sf_count_t frames = sf_readf_float(file.get(), block.data(), kFramesPerRead)) {
    audio.samples.insert(audio.samples.end(), block.begin(),
                         block.begin() + static_cast<std::ptrdiff_t>(frames) * audio.channels);
  }
  // A read error also ends the loop with 0 frames, so sf_error tells an error apart from end of
  // file.
  if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
    return fail(fmt::format("couldn't read audio file {}: {}", path, sf_strerror(file.get())));
  }
  return audio;
}

// Written beside the target and renamed over it, so a failed run never leaves half a file.
Status write_file(const std::string& path, const std::string& bytes) {
  // For an OUT of "piece.bin" this is "piece.bin.part" in the same folder, so the rename stays
  // within one file system.
  const std::string temporary = path + ".part";
  const auto cannot_write = [&path](const std::string& reason) {
    return fail(fmt::format("couldn't write {}: {}", path, reason));
  };
  {
    const std::unique_ptr<std::FILE, StdioCloser> out(std::fopen(temporary.c_str(), "wb"));
    if (!out) return cannot_write(std::strerror(errno));
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out.get()) == bytes.size() &&
                         std::fflush(out.get()) == 0;
    if (!written) {
      // errno is saved before std::remove, which may overwrite it.
      const std::string reason = std::strerror(errno);
      std::remove(temporary.c_str());
      return cannot_write(reason);
    }
  }
  std::error_code error;
  // This is the non-throwing overload; a failure here removes the temporary and leaves any
  // existing target untouched.
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::remove(temporary.c_str());
    return cannot_write(error.message());
  }
  return {};
}

}  // namespace

int run_encode_command(const Args& args) {
  float background_level = 0.0f;
  std::vector<std::string> paths;
  // Options and paths may come in any order. --background consumes the next word, and a repeated
  // one keeps the last value. Any other word starting with "--" is a usage error.
  for (std::size_t k = 0; k < args.size(); ++k) {
    if (args[k] == "--background") {
      if (k + 1 == args.size()) return usage(kEncodeUsage);
      const auto level = parse_level(args[++k]);
      if (!level) return usage(kEncodeUsage);
      background_level = *level;
    } else if (args[k].starts_with("--")) {
      return usage(kEncodeUsage);
    } else {
      paths.push_back(args[k]);
    }
  }
  if (paths.size() != 2) return usage(kEncodeUsage);

  const Result<CapturedAudio> audio = read_audio_file(paths[0], background_level);
  if (!audio) return failure(audio.error());
  // On failure the error is an EncodeOutcome whose message() becomes the stderr line.
  const Result<EncodedAudio, EncodeOutcome> encoded = encode_piece(*audio);
  if (!encoded) return failure(encoded.error().message());
  if (const Status written = write_file(paths[1], encoded->bytes); !written) {
    return failure(written.error());
  }
  // On success stdout gets one line: the audio format's name and the encoded size in bytes.
  std::cout << audio_format_name(encoded->format) << " " << encoded->bytes.size() << "\n";
  return kExitOk;
}

}  // namespace wisp::cli
