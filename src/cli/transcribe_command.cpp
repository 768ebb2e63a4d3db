// wisp-cli transcribe: an audio file through the take pipeline as if it had been dictated. The
// file is fed to the take cutter in 10 ms buffers like the microphone's, its pieces are
// transcribed two at a time with the stored key, joined, cleaned for a plain application, and
// the text is printed. The take's timings line goes to the log. An on-device download that a
// piece starts is waited for before the command ends.
#include <fmt/format.h>
#include <sndfile.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/result.h"
#include "base/unicode_text.h"
#include "cli/commands.h"
#include "cli/sound_file.h"
#include "context/app_class.h"
#include "keystore/api_key.h"
#include "keystore/credential_store.h"
#include "log/log.h"
#include "offline/provision_on_device.h"
#include "pipeline/join_piece_texts.h"
#include "pipeline/run_piece.h"
#include "pipeline/take_report.h"
#include "pipeline/text_stage.h"
#include "settings/config_folder.h"
#include "settings/settings_file.h"
#include "transcribe/chat_completion.h"
#include "warm/take_cutter.h"

namespace wisp::cli {
namespace {

using Stopwatch = std::chrono::steady_clock;

constexpr const char* kTranscribeUsage = "transcribe [--settings FILE] AUDIO";
constexpr const char* kNothingHeard =
    "Didn't catch any speech. Speak a little louder, or check the microphone in Settings.";
constexpr const char* kNothingToInsert = "Nothing to insert.";
// Pieces transcribed at the same time, as in the desktop program.
constexpr unsigned kPiecesInFlight = 2;

// Only the benchmark script turns this down to 1, to show what two pieces in flight gain.
unsigned pieces_in_flight() {
  const char* value = std::getenv("WISP_TRANSCRIBE_IN_FLIGHT");
  if (value && std::string(value) == "1") return 1;
  return kPiecesInFlight;
}

// Pieces waiting for a worker, in the order they were cut; results land by index.
class PieceWork {
 public:
  void add(CapturedAudio audio) {
    {
      std::scoped_lock lock(mutex_);
      waiting_.push_back({next_index_++, std::move(audio)});
      results_.emplace_back();
    }
    changed_.notify_one();
  }
  void close() {
    {
      std::scoped_lock lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }
  // The next piece, or none once the work is closed and drained.
  std::optional<std::pair<std::uint32_t, CapturedAudio>> next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return closed_ || !waiting_.empty(); });
    if (waiting_.empty()) return std::nullopt;
    auto piece = std::move(waiting_.front());
    waiting_.pop_front();
    return piece;
  }
  void deliver(std::uint32_t index, ChunkResult result) {
    std::scoped_lock lock(mutex_);
    results_[index] = std::move(result);
  }
  // Call after every worker has ended.
  std::vector<ChunkResult> results() {
    std::scoped_lock lock(mutex_);
    return std::move(results_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<std::uint32_t, CapturedAudio>> waiting_;
  std::vector<ChunkResult> results_;
  std::uint32_t next_index_ = 0;
  bool closed_ = false;
};

struct FileAudio {
  std::uint64_t duration_ms = 0;
};

// Reads the file in 10 ms buffers through the take cutter, handing each piece to the work as it
// is cut and the rest of the audio as the last piece.
Result<FileAudio> cut_audio_file(const std::string& path, PieceWork& work) {
  SF_INFO info{};
  const SoundFile file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file) {
    return fail(fmt::format("couldn't read audio file {}: {}", path, sf_strerror(nullptr)));
  }
  if (info.channels <= 0 || info.channels > std::numeric_limits<std::uint16_t>::max() ||
      info.samplerate <= 0) {
    return fail(fmt::format("couldn't read audio file {}: unsupported format", path));
  }
  const auto channels = static_cast<std::uint16_t>(info.channels);
  const auto rate = static_cast<std::uint32_t>(info.samplerate);

  // A file has no room to measure before the take, so the quietest threshold applies.
  TakeCutter cutter(rate, channels, 0.0f);
  const sf_count_t frames_per_buffer = std::max<sf_count_t>(rate / 100, 1);
  std::vector<float> buffer(static_cast<std::size_t>(frames_per_buffer) * channels);
  std::uint64_t frames_read = 0;
  while (const sf_count_t frames = sf_readf_float(file.get(), buffer.data(), frames_per_buffer)) {
    frames_read += static_cast<std::uint64_t>(frames);
    const std::span<const float> samples(buffer.data(),
                                         static_cast<std::size_t>(frames) * channels);
    for (CapturedAudio& piece : cutter.append(samples)) work.add(std::move(piece));
  }
  if (sf_error(file.get()) != SF_ERR_NO_ERROR) {
    return fail(fmt::format("couldn't read audio file {}: {}", path, sf_strerror(file.get())));
  }
  work.add(cutter.take_remaining());
  return FileAudio{frames_read * 1000 / rate};
}

// Ends the command: the take's timings line to the log, then the outcome.
int finish(const std::filesystem::path& config_folder, TakeReport& report, Stopwatch::time_point start,
           const std::optional<std::string>& failure_message) {
  report.release_ms = ms_since(start);
  log_info(config_folder, timings_line(report));
  if (failure_message) return failure(*failure_message);
  std::cout << report.text << "\n";
  return kExitOk;
}

}  // namespace

int run_transcribe_command(const Args& args) {
  const Stopwatch::time_point start = Stopwatch::now();
  std::optional<std::string> settings_file;
  std::vector<std::string> paths;
  for (std::size_t k = 0; k < args.size(); ++k) {
    if (args[k] == "--settings") {
      if (k + 1 == args.size()) return usage(kTranscribeUsage);
      settings_file = args[++k];
    } else if (args[k].starts_with("--")) {
      return usage(kTranscribeUsage);
    } else {
      paths.push_back(args[k]);
    }
  }
  if (paths.size() != 1) return usage(kTranscribeUsage);

  const std::filesystem::path config_folder = resolve_config_folder();
  const Settings settings = settings_file ? load_settings_file(config_folder, *settings_file)
                                          : load_settings(config_folder);
  const std::unique_ptr<CredentialStore> store = make_system_credential_store();
  ApiKeyStore keys(*store, config_folder);

  PieceWork work;
  std::vector<std::jthread> workers;
  for (unsigned k = 0; k < pieces_in_flight(); ++k) {
    workers.emplace_back([&] {
      while (auto piece = work.next()) {
        const PieceJob job{piece->first, std::move(piece->second), settings, {}, config_folder, ""};
        work.deliver(piece->first, run_piece(job, keys));
      }
    });
  }
  const Result<FileAudio> audio = cut_audio_file(paths[0], work);
  work.close();
  workers.clear();  // joins
  // A piece that fell back to this PC may have started fetching the on-device engine, and
  // its message promises the download for the next take: the command stays until it ends.
  if (provisioning_active()) {
    std::cerr << "Waiting for the on-device download to finish...\n";
    wait_for_provisioning();
  }
  if (!audio) return failure(audio.error());

  const std::vector<ChunkResult> results = work.results();
  TakeReport report;
  report.held_ms = audio->duration_ms;
  report.tone = std::string(app_class_name(AppClass::Plain));
  add_piece_results(report, results);

  for (const ChunkResult& result : results) {
    if (result.error) return finish(config_folder, report, start, result.error);
  }
  std::vector<std::string> texts;
  for (const ChunkResult& result : results) {
    if (is_usable(result)) texts.push_back(result.text);
  }
  const std::string joined = join_piece_texts(texts);
  if (trim(joined).empty()) return finish(config_folder, report, start, kNothingHeard);

  TextStageResult stage =
      run_text_stage(joined, AppClass::Plain, settings, keys, wisp::complete_chat);
  report.cleanup_ms = stage.cleanup_ms;
  report.cleanup_why = stage.reason;
  report.cleaned = stage.cleaned;
  report.notice = stage.notice;
  report.text = std::move(stage.text);
  if (trim(report.text).empty()) return finish(config_folder, report, start, kNothingToInsert);
  return finish(config_folder, report, start, std::nullopt);
}

}  // namespace wisp::cli
