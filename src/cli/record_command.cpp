// wisp-cli record: one take from the warm capture stream, written to a WAV file. The stream
// opens, fills its one-second ring, a take is armed (so it starts with that second), runs for
// the given time and is stopped; the pieces cut meanwhile and the remaining audio are joined
// back into the whole take.
#include <fmt/format.h>
#include <sndfile.h>

#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/one_shot.h"
#include "cli/commands.h"
#include "cli/live_microphone.h"
#include "cli/recording_args.h"
#include "settings/config_folder.h"
#include "settings/settings_file.h"
#include "warm/take_cutter.h"

namespace wisp::cli {
namespace {

constexpr const char* kRecordUsage = "record [--prefer NAME] SECONDS OUT.wav";

// Samples of the audio shared by consecutive pieces.
std::size_t overlap_samples(const CapturedAudio& audio) {
  return static_cast<std::size_t>(audio.channels) * audio.sample_rate *
         static_cast<std::size_t>(kOverlap.count()) / 1000;
}

// Every piece after the first (and the remaining audio after a cut) begins with the end of
// the piece before; keep that audio once.
std::vector<float> whole_take(const std::vector<CapturedAudio>& pieces,
                              const CapturedAudio& remaining) {
  std::vector<float> take;
  bool first = true;
  auto add = [&](const CapturedAudio& audio) {
    const std::size_t skip = first ? 0 : std::min(overlap_samples(audio), audio.samples.size());
    take.insert(take.end(), audio.samples.begin() + static_cast<std::ptrdiff_t>(skip),
                audio.samples.end());
    first = false;
  };
  for (const CapturedAudio& piece : pieces) add(piece);
  add(remaining);
  return take;
}

bool write_wav(const std::string& path, const std::vector<float>& samples, std::uint32_t rate,
               std::uint16_t channels) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  const auto frames = static_cast<sf_count_t>(samples.size() / channels);
  const bool ok = sf_writef_float(file, samples.data(), frames) == frames;
  return sf_close(file) == 0 && ok;
}

}  // namespace

int run_record_command(const Args& args) {
  const std::optional<RecordingArgs> parsed = parse_recording_args(args, 1);
  if (!parsed) return usage(kRecordUsage);
  std::optional<std::string> prefer = parsed->prefer;
  const double seconds = parsed->seconds;
  const std::string& out_path = parsed->operands[0];

  const std::filesystem::path config_folder = resolve_config_folder();
  if (!prefer) prefer = load_settings(config_folder).microphone;
  auto mic = LiveMicrophone::open(config_folder, prefer);
  if (!mic) return failure(mic.error());

  Clock& clock = steady_clock();
  auto armed = std::make_shared<OneShot<Result<CaptureHandle>>>();
  (*mic)->channel()->send(Arm{prefer, armed});
  auto handle = armed->receive_until(clock, clock.now() + std::chrono::seconds(8));
  if (!handle) return failure("The microphone didn't respond in time.");
  if (!*handle) return failure(handle->error());
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));

  auto stopped = std::make_shared<OneShot<Result<CapturedAudio>>>();
  (*mic)->channel()->send(Stop{(*handle)->take_id, stopped});
  auto remaining = stopped->receive_until(clock, clock.now() + std::chrono::seconds(2));
  if (!remaining) return failure("Stopping the microphone timed out.");
  if (!*remaining) return failure(remaining->error());

  const std::vector<CapturedAudio> pieces = (*handle)->pieces->drain();
  const CapturedAudio& rest_audio = **remaining;
  const std::uint32_t rate = rest_audio.sample_rate;
  const std::uint16_t channels = std::max<std::uint16_t>(rest_audio.channels, 1);
  const std::vector<float> take = whole_take(pieces, rest_audio);
  if (!write_wav(out_path, take, rate, channels)) {
    return failure(fmt::format("couldn't write {}", out_path));
  }

  std::cout << fmt::format("microphone {}\n", (*mic)->device_status().status_line);
  std::cout << fmt::format("pre-roll {} samples\n", (*handle)->pre_roll);
  std::cout << fmt::format("pieces {}", pieces.size());
  for (const CapturedAudio& piece : pieces) std::cout << fmt::format(" {}ms", piece.duration_ms);
  std::cout << "\n";
  std::cout << fmt::format("take {} ms, {} Hz, {} channel(s)\n",
                           take.size() / channels * 1000 / std::max<std::uint32_t>(rate, 1), rate,
                           channels);
  return kExitOk;
}

}  // namespace wisp::cli
