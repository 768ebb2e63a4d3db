#include "encode/encode_piece.h"

#include <FLAC/stream_decoder.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace wisp {
namespace {

// What libFLAC's own decoder makes of a stream held in memory.
struct DecodedFlac {
  bool ok = false;  // decoded to the end with a matching MD5
  std::vector<std::int16_t> samples;
  std::vector<std::uint32_t> block_sizes;
  FLAC__StreamMetadata_StreamInfo info{};
};

struct DecodeState {
  const std::string* bytes = nullptr;
  std::size_t position = 0;
  DecodedFlac result;
  bool errors = false;
};

DecodedFlac decode_flac(const std::string& bytes) {
  DecodeState state;
  state.bytes = &bytes;
  const auto read = [](const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* count,
                       void* client) {
    auto& s = *static_cast<DecodeState*>(client);
    *count = std::min(*count, s.bytes->size() - s.position);
    if (*count == 0) return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    std::memcpy(buffer, s.bytes->data() + s.position, *count);
    s.position += *count;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  };
  const auto write = [](const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                        const FLAC__int32* const buffer[], void* client) {
    auto& s = *static_cast<DecodeState*>(client);
    s.result.block_sizes.push_back(frame->header.blocksize);
    for (std::uint32_t k = 0; k < frame->header.blocksize; ++k) {
      s.result.samples.push_back(static_cast<std::int16_t>(buffer[0][k]));
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
  };
  const auto metadata = [](const FLAC__StreamDecoder*, const FLAC__StreamMetadata* block,
                           void* client) {
    if (block->type == FLAC__METADATA_TYPE_STREAMINFO) {
      static_cast<DecodeState*>(client)->result.info = block->data.stream_info;
    }
  };
  const auto error = [](const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client) {
    static_cast<DecodeState*>(client)->errors = true;
  };

  const std::unique_ptr<FLAC__StreamDecoder, decltype(&FLAC__stream_decoder_delete)> decoder(
      FLAC__stream_decoder_new(), FLAC__stream_decoder_delete);
  FLAC__stream_decoder_set_md5_checking(decoder.get(), true);
  if (FLAC__stream_decoder_init_stream(decoder.get(), read, nullptr, nullptr, nullptr, nullptr,
                                       write, metadata, error,
                                       &state) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    return {};
  }
  const bool processed = FLAC__stream_decoder_process_until_end_of_stream(decoder.get());
  const bool md5_matches = FLAC__stream_decoder_finish(decoder.get());
  state.result.ok = processed && md5_matches && !state.errors;
  return state.result;
}

// Speech-like: a 150 Hz voice with harmonics, its syllables swelling at 4 Hz; peak exactly `level`.
std::vector<float> voice(std::size_t count, std::uint32_t rate, float level) {
  std::vector<double> wave(count);
  double peak = 0.0;
  for (std::size_t k = 0; k < count; ++k) {
    const double t = static_cast<double>(k) / rate;
    const double tone = 0.6 * std::sin(2 * std::numbers::pi * 150 * t) +
                        0.3 * std::sin(2 * std::numbers::pi * 300 * t) +
                        0.1 * std::sin(2 * std::numbers::pi * 450 * t);
    const double envelope = 0.6 + 0.4 * std::sin(2 * std::numbers::pi * 4 * t);
    wave[k] = tone * envelope;
    peak = std::max(peak, std::fabs(wave[k]));
  }
  std::vector<float> samples(count);
  for (std::size_t k = 0; k < count; ++k) samples[k] = static_cast<float>(level * (wave[k] / peak));
  return samples;
}

CapturedAudio piece(std::vector<float> samples, std::uint32_t rate, std::uint16_t channels = 1,
                    float background = 0.0f) {
  CapturedAudio audio;
  audio.samples = std::move(samples);
  audio.sample_rate = rate;
  audio.channels = channels;
  audio.background_level = background;
  return audio;
}

std::int16_t peak_of(const std::vector<std::int16_t>& samples) {
  int peak = 0;
  for (const std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return static_cast<std::int16_t>(peak);
}

TEST(EncodePiece, AbsentAudioIsAnEmptyRecording) {
  const CapturedAudio cases[] = {
      piece({}, 16000),
      piece({0.5f, 0.5f}, 16000, 0),
      piece({0.5f, 0.5f}, 0),
  };
  for (const CapturedAudio& audio : cases) {
    const Result<EncodedAudio, EncodeOutcome> result = encode_piece(audio);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, EncodeOutcomeKind::EmptyRecording);
    EXPECT_EQ(result.error().message(), "The recording was empty.");
    EXPECT_TRUE(result.error().means_no_text());
  }
}

TEST(EncodePiece, SilenceAndTooShortSpeechAreNoSpeech) {
  std::vector<float> opposite;  // x on the left, -x on the right: mixes to silence
  for (const float x : voice(48000, 48000, 0.5f)) opposite.insert(opposite.end(), {x, -x});
  const CapturedAudio cases[] = {
      piece(std::move(opposite), 48000, 2),
      piece(std::vector<float>(16000, 0.0f), 16000),
      piece(voice(16000, 16000, 0.01f), 16000, 1, 0.01f),  // below a noisy room's threshold
      piece(voice(1264, 16000, 0.5f), 16000),              // 0.079 s
      piece({0.5f}, 25),  // too slow to trim; 0.04 s measured whole
  };
  for (const CapturedAudio& audio : cases) {
    const Result<EncodedAudio, EncodeOutcome> result = encode_piece(audio);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, EncodeOutcomeKind::NoSpeech);
    EXPECT_EQ(result.error().message(), "Didn't catch any speech.");
  }
}

TEST(EncodePiece, FlacHoldsExactlyTheQuantisedSamples) {
  // Already at the standard peak and voiced throughout: nothing is trimmed, raised or resampled,
  // so the file must hold trunc(x * 32767) of every input sample.
  const std::vector<float> samples = voice(16000 * 3 + 123, 16000, 0.72f);
  std::vector<std::int16_t> expected;
  for (const float s : samples) expected.push_back(static_cast<std::int16_t>(s * 32767.0));

  const Result<EncodedAudio, EncodeOutcome> result = encode_piece(piece(samples, 16000));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value().format, AudioFormat::Flac);
  const DecodedFlac decoded = decode_flac(result.value().bytes);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.samples, expected);
  EXPECT_EQ(decoded.info.total_samples, expected.size());  // STREAMINFO rewritten at the end
  EXPECT_EQ(decoded.info.sample_rate, 16000u);
  EXPECT_EQ(decoded.info.channels, 1u);
  EXPECT_EQ(decoded.info.bits_per_sample, 16u);
  EXPECT_EQ(decoded.info.min_blocksize, 2048u);
  EXPECT_EQ(decoded.info.max_blocksize, 2048u);
  ASSERT_FALSE(decoded.block_sizes.empty());
  for (std::size_t k = 0; k + 1 < decoded.block_sizes.size(); ++k) {
    EXPECT_EQ(decoded.block_sizes[k], 2048u) << k;
  }
}

TEST(EncodePiece, EightyMillisecondsOfSpeechIsEnough) {
  const Result<EncodedAudio, EncodeOutcome> result =
      encode_piece(piece(voice(1280, 16000, 0.72f), 16000));
  ASSERT_TRUE(result.ok());
  const DecodedFlac decoded = decode_flac(result.value().bytes);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.samples.size(), 1280u);
}

TEST(EncodePiece, TrimsRaisesAndResamples) {
  // 1 s of silence, 0.5 s of speech at peak 0.36, 1 s of silence. The speech fills frames 50 to
  // 74; 160 ms before and three frames plus 160 ms after are kept: 0.88 s, 14080 samples at
  // 16 kHz, doubled to a peak of 0.72. A mono piece at 16 kHz is read where it lies; a stereo
  // one at 48 kHz is mixed and resampled.
  for (const auto& [rate, channels] : {std::pair{48000u, 2}, std::pair{16000u, 1}}) {
    SCOPED_TRACE(rate);
    std::vector<float> mono(rate, 0.0f);
    const std::vector<float> speech = voice(rate / 2, rate, 0.36f);
    mono.insert(mono.end(), speech.begin(), speech.end());
    mono.insert(mono.end(), rate, 0.0f);
    std::vector<float> interleaved;
    for (const float s : mono) interleaved.insert(interleaved.end(), channels, s);

    const Result<EncodedAudio, EncodeOutcome> result = encode_piece(
        piece(interleaved, rate, static_cast<std::uint16_t>(channels)));
    ASSERT_TRUE(result.ok());
    const DecodedFlac decoded = decode_flac(result.value().bytes);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.samples.size(), 14080u);
    EXPECT_NEAR(peak_of(decoded.samples), 0.72 * 32767, 0.72 * 32767 * 0.01);
  }
}

// A mono piece is read where it lies (at 16 kHz quantised straight from it, at other rates
// levelled in a copy); the same audio on two equal channels is mixed into a buffer of its own and
// levelled there. Both must give the same file.
TEST(EncodePiece, AMonoPieceEncodesLikeTheSameAudioOnTwoChannels) {
  for (const std::uint32_t rate : {16000u, 48000u}) {
    SCOPED_TRACE(rate);
    std::vector<float> mono(rate / 4, 0.001f);
    const std::vector<float> speech = voice(rate * 3 / 4, rate, 0.2f);
    mono.insert(mono.end(), speech.begin(), speech.end());
    mono.insert(mono.end(), rate / 4, -0.001f);
    std::vector<float> stereo;
    for (const float s : mono) stereo.insert(stereo.end(), {s, s});

    const Result<EncodedAudio, EncodeOutcome> one = encode_piece(piece(mono, rate));
    const Result<EncodedAudio, EncodeOutcome> two = encode_piece(piece(stereo, rate, 2));
    ASSERT_TRUE(one.ok());
    ASSERT_TRUE(two.ok());
    EXPECT_EQ(one.value().bytes, two.value().bytes);
  }
}

TEST(EncodePiece, WhispersAreRaisedSixTimesAtMost) {
  const Result<EncodedAudio, EncodeOutcome> result =
      encode_piece(piece(voice(16000, 16000, 0.05f), 16000));
  ASSERT_TRUE(result.ok());
  const DecodedFlac decoded = decode_flac(result.value().bytes);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(peak_of(decoded.samples), static_cast<std::int16_t>(0.05f * 6.0f * 32767.0));
}

TEST(EncodePiece, LowRatesAreStretchedTo16k) {
  const Result<EncodedAudio, EncodeOutcome> result =
      encode_piece(piece(voice(8000, 8000, 0.72f), 8000));
  ASSERT_TRUE(result.ok());
  const DecodedFlac decoded = decode_flac(result.value().bytes);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.samples.size(), 16000u);

  // Below 50 Hz nothing is trimmed: two samples at 25 Hz are 0.08 s, 1280 samples at 16 kHz.
  const Result<EncodedAudio, EncodeOutcome> slow = encode_piece(piece({0.3f, 0.5f}, 25));
  ASSERT_TRUE(slow.ok());
  EXPECT_EQ(decode_flac(slow.value().bytes).samples.size(), 1280u);
}

TEST(EncodeOutcome, FailureCarriesItsCause) {
  const EncodeOutcome failed{EncodeOutcomeKind::EncodeFailed, "empty audio"};
  EXPECT_EQ(failed.message(), "Couldn't encode audio: empty audio");
  EXPECT_FALSE(failed.means_no_text());
}

}  // namespace
}  // namespace wisp
