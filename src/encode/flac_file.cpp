#include "encode/flac_file.h"

#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "encode/resample_16k.h"

namespace wisp {
namespace {

constexpr std::uint32_t kBlockSize = 2048;
constexpr std::uint32_t kBitsPerSample = 16;
// 2^4 = 16 partitions per block: each fixed-predictor order is judged by its Rice-coded size
// over 16 partitions of 128 samples.
constexpr std::uint32_t kPartitionOrder = 4;
// Samples handed to libFLAC per call, so the 32-bit copy stays small whatever the piece length.
constexpr std::size_t kChunk = 4 * kBlockSize;

struct EncoderDeleter {
  void operator()(FLAC__StreamEncoder* encoder) const { FLAC__stream_encoder_delete(encoder); }
};
using EncoderPtr = std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter>;

// The stream is written to memory. libFLAC seeks back at the end to rewrite STREAMINFO with the
// total sample count, frame sizes and MD5, so writes may land inside what is already there.
struct MemoryFile {
  std::string bytes;
  std::size_t position = 0;
};

FLAC__StreamEncoderWriteStatus write_bytes(const FLAC__StreamEncoder*, const FLAC__byte buffer[],
                                           size_t count, uint32_t, uint32_t,
                                           void* client) noexcept {
  auto& file = *static_cast<MemoryFile*>(client);
  try {
    const std::size_t end = file.position + count;
    if (end > file.bytes.size()) file.bytes.resize(end);
    std::copy_n(reinterpret_cast<const char*>(buffer), count, file.bytes.begin() + file.position);
    file.position = end;
  } catch (...) {
    // No exception may unwind through libFLAC's C frames: bad_alloc, or length_error
    // from a size beyond what a string can hold.
    return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
  }
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus seek_to(const FLAC__StreamEncoder*, FLAC__uint64 offset,
                                      void* client) noexcept {
  auto& file = *static_cast<MemoryFile*>(client);
  if (offset > file.bytes.size()) return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
  file.position = static_cast<std::size_t>(offset);
  return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus tell_position(const FLAC__StreamEncoder*, FLAC__uint64* offset,
                                            void* client) noexcept {
  *offset = static_cast<const MemoryFile*>(client)->position;
  return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

bool configure(FLAC__StreamEncoder* encoder, std::uint64_t sample_count) {
  // No LPC: with a maximum LPC order of 0 libFLAC only tries constant, verbatim and fixed-predictor
  // subframes, which is what keeps the encoding fast. The exhaustive model search then evaluates
  // every fixed order 0..4 by its coded residual size (instead of one order guessed from the
  // residual energy), with the partition order pinned to 4.
  //
  // Rice parameters: libFLAC picks the residual coding method from the stream's sample size. For
  // 16-bit samples it uses the 4-bit parameter field, whose value 15 is the escape code, so its
  // parameters are limited to 0..14; there is no separate setting for that limit. Escape coding
  // stays off.
  //
  // Threads: libFLAC 1.4 encodes on the calling thread; later versions only start workers when
  // asked through FLAC__stream_encoder_set_num_threads, which is never called here.
  return FLAC__stream_encoder_set_channels(encoder, 1) &&
         FLAC__stream_encoder_set_bits_per_sample(encoder, kBitsPerSample) &&
         FLAC__stream_encoder_set_sample_rate(encoder, kUploadSampleRate) &&
         FLAC__stream_encoder_set_blocksize(encoder, kBlockSize) &&
         FLAC__stream_encoder_set_max_lpc_order(encoder, 0) &&
         FLAC__stream_encoder_set_do_exhaustive_model_search(encoder, true) &&
         FLAC__stream_encoder_set_do_escape_coding(encoder, false) &&
         FLAC__stream_encoder_set_min_residual_partition_order(encoder, kPartitionOrder) &&
         FLAC__stream_encoder_set_max_residual_partition_order(encoder, kPartitionOrder) &&
         FLAC__stream_encoder_set_verify(encoder, false) &&
         FLAC__stream_encoder_set_total_samples_estimate(encoder, sample_count);
}

bool encode_samples(FLAC__StreamEncoder* encoder, std::span<const std::int16_t> samples) {
  std::vector<FLAC__int32> chunk;
  chunk.reserve(std::min(kChunk, samples.size()));
  for (std::size_t start = 0; start < samples.size(); start += kChunk) {
    const auto part = samples.subspan(start, std::min(kChunk, samples.size() - start));
    chunk.assign(part.begin(), part.end());
    if (!FLAC__stream_encoder_process_interleaved(encoder, chunk.data(),
                                                  static_cast<uint32_t>(chunk.size()))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> flac_file(std::span<const std::int16_t> samples) {
  const EncoderPtr encoder(FLAC__stream_encoder_new());
  if (!encoder || !configure(encoder.get(), samples.size())) return std::nullopt;

  MemoryFile file;
  // Room for the worst case (verbatim samples plus frame headers), so the file is never copied
  // as it grows; pages that stay unwritten cost nothing.
  try {
    file.bytes.reserve(samples.size() * sizeof(std::int16_t) + samples.size() / kBlockSize * 32 +
                       8192);
  } catch (...) {
    // The file then grows as it is written, and fails there if memory is that short.
  }
  if (FLAC__stream_encoder_init_stream(encoder.get(), write_bytes, seek_to, tell_position,
                                       /*metadata_callback=*/nullptr,
                                       &file) != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    return std::nullopt;
  }
  const bool encoded = encode_samples(encoder.get(), samples);
  // Finish even after a failure: it flushes or releases the encoder's state either way.
  const bool finished = FLAC__stream_encoder_finish(encoder.get());
  if (!encoded || !finished) return std::nullopt;
  return std::move(file.bytes);
}

}  // namespace wisp
