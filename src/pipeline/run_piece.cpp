#include "pipeline/run_piece.h"

#include <chrono>
#include <future>
#include <system_error>

#include <fmt/format.h>

#include "base/clock.h"
#include "base/run_alongside.h"
#include "encode/encode_piece.h"
#include "log/private_files.h"
#include "pipeline/transcription_prompt.h"
#include "settings/atomic_file.h"

namespace wisp {
namespace {

using Stopwatch = std::chrono::steady_clock;

// The spool only helps recover a take after a crash; the take goes on without it.
void spool(const PieceJob& job, const EncodedAudio& audio) {
  if (audio.bytes.empty() || job.take_id.empty()) return;
  const std::filesystem::path file = spooled_piece_path(job.config_folder, job.take_id, job.index);
  std::error_code error;
  create_private_folders(file.parent_path(), error);
  if (error) return;
  (void)replace_file_atomically(file, audio.bytes);
}

ChunkResult transcribe_encoded(const PieceJob& job, const EncodedAudio& audio,
                               Result<std::optional<Secret>> key, const PieceServices& services,
                               std::uint64_t encode_ms) {
  const std::optional<std::string> prompt =
      build_transcription_prompt(job.settings.dictionary, job.recent_texts);
  // Service ms: the upload and the answer, not the key read (done before); the spool copy is
  // written during it.
  const Stopwatch::time_point service_start = Stopwatch::now();
  const bool key_found = key && key->has_value();
  ChunkResult result =
      transcribe_piece(audio, job.settings, std::move(key), prompt, job.config_folder, services);
  result.key_found = key_found;
  result.service_ms = ms_since(service_start);
  result.encode_ms = encode_ms;
  result.format = audio.format;
  result.bytes = audio.bytes.size();
  return result;
}

}  // namespace

std::filesystem::path spooled_piece_path(const std::filesystem::path& config_folder,
                                         const std::string& take_id, std::uint32_t index) {
  return config_folder / "spool" / take_id / fmt::format("{:04}.audio", index);
}

ChunkResult run_piece(const PieceJob& job, ApiKeyStore& keys, const PieceServices& services) {
  if (job.encoded) return transcribe_encoded(job, *job.encoded, keys.read_api_key(), services, 0);
  // The key store answers over IPC, in tens of milliseconds on a busy desktop: once the piece
  // is known to hold speech, its key is read while it is encoded. A silent piece reads none.
  std::future<Result<std::optional<Secret>>> key;
  const Stopwatch::time_point encode_start = Stopwatch::now();
  Result<EncodedAudio, EncodeOutcome> encoded = encode_piece(
      job.audio, [&] { key = run_alongside([&keys] { return keys.read_api_key(); }); });
  const std::uint64_t encode_ms = ms_since(encode_start);

  if (!encoded) {
    ChunkResult result;
    result.encode_ms = encode_ms;
    if (encoded.error().means_no_text()) {
      result.silent = true;
    } else {
      result.error = encoded.error().message();
    }
    return result;
  }

  const EncodedAudio audio = std::move(encoded).value();
  // The spool copy is flushed to disk while the piece travels to the service; the copy is
  // complete before the result is given, so a take is never delivered ahead of its spool.
  const std::future<void> spooled = run_alongside([&] { spool(job, audio); });
  return transcribe_encoded(job, audio, key.valid() ? key.get() : keys.read_api_key(), services,
                            encode_ms);
}

}  // namespace wisp
