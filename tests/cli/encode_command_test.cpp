/*
 * Runs wisp-cli encode on WAV files written here and reads its output back through libsndfile.
 * Speech becomes a mono 16 kHz FLAC whose 16-bit samples match the input. Each failure exits with
 * 1, prints one error line and writes no file. Bad arguments exit with 2 and print the usage line.
 */
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "support/run_cli.h"
#include "support/temp_folder.h"

namespace wisp {
namespace {

using test::run_cli;
using test::TempFolder;

// Writes interleaved float samples as a 32-bit float WAV, so the command reads them back exactly.
std::filesystem::path write_wav(const TempFolder& folder, const std::string& name,
                                const std::vector<float>& samples, int rate, int channels) {
  const std::filesystem::path path = folder / name;
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  // EXPECT_NE rather than ASSERT_NE, because gtest's ASSERT macros only compile in functions
  // returning void.
  EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
  // The frame count is the sample count divided by channels, so samples must be interleaved: 32000
  // stereo floats make 16000 frames.
  sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()) / channels);
  sf_close(file);
  return path;
}

// Resets info, then reads every sample as 16-bit through libsndfile's conversion. A file that
// can't be opened yields an empty vector, so a missing output fails the comparison instead of
// crashing.
std::vector<short> read_samples(const std::filesystem::path& path, SF_INFO& info) {
  info = SF_INFO{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return {};
  std::vector<short> samples(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_short(file, samples.data(), info.frames);
  sf_close(file);
  return samples;
}

TEST(EncodeCommand, WritesADecodableFlacOfTheSpeech) {
  const TempFolder folder;
  // One second of a 220 Hz tone at peak 0.72 in stereo at 16 kHz: nothing to trim or raise.
  std::vector<float> stereo;
  std::vector<short> expected;
  // Both channels carry the same value s, so the mono output should hold s scaled by 32767 and
  // truncated. At the 0.72 peak that is 23592.
  for (int k = 0; k < 16000; ++k) {
    const float s = static_cast<float>(0.72 * std::sin(2 * std::numbers::pi * 220 * k / 16000.0));
    stereo.insert(stereo.end(), {s, s});
    expected.push_back(static_cast<short>(s * 32767.0));
  }
  const auto in = write_wav(folder, "take.wav", stereo, 16000, 2);
  const auto out = folder / "take.flac";

  const auto run = run_cli({"encode", in.string(), out.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // encode prints "flac" and the written file's byte size.
  EXPECT_EQ(run.out, "flac " + std::to_string(std::filesystem::file_size(out)) + "\n");
  SF_INFO info;
  EXPECT_EQ(read_samples(out, info), expected);
  EXPECT_EQ(info.samplerate, 16000);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
}

TEST(EncodeCommand, ReportsWhyNothingWasWritten) {
  const TempFolder folder;
  // One second of zeros, which holds no speech.
  const auto silent = write_wav(folder, "silent.wav", std::vector<float>(16000, 0.0f), 16000, 1);
  // Level 0.01 is speech in a quiet room, not over a background of 0.01.
  const auto murmur = write_wav(folder, "murmur.wav", std::vector<float>(16000, 0.01f), 16000, 1);
  const auto text = folder.write("notes.wav", "just some text, not audio\n");
  const auto out = folder / "out.flac";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Only a prefix of stderr is compared, so cases whose message omits the path or the OS reason
  // still match.
  const Case cases[] = {
      {{"encode", silent.string(), out.string()}, "Didn't catch any speech.\n"},
      {{"encode", "--background", "0.01", murmur.string(), out.string()},
       "Didn't catch any speech.\n"},
      {{"encode", text.string(), out.string()}, "couldn't read audio file " + text.string()},
      {{"encode", (folder / "missing.wav").string(), out.string()}, "couldn't read audio file"},
      {{"encode", murmur.string(), (folder / "no" / "such" / "dir.flac").string()},
       "couldn't write " + (folder / "no" / "such" / "dir.flac").string()},
  };
  for (const Case& c : cases) {
    const auto run = run_cli(c.args);
    EXPECT_EQ(run.exit_code, 1) << c.args[1];
    // rfind with position 0 matches only at the start, making this a prefix check.
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    // The only newline is the last byte, so the error is exactly one line.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;  // one line
  }
  // No case may leave out.flac behind, including the ones rejected as silence.
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(EncodeCommand, BadArgumentsShowTheUsage) {
  // The cases are: missing paths, an extra path, a level that isn't a number, --background with no
  // value, and an unknown option. Every one of them must give exit 2 and the same usage line.
  const std::vector<std::vector<std::string>> cases = {
      {"encode"},
      {"encode", "in.wav"},
      {"encode", "a", "b", "c"},
      {"encode", "--background", "loud", "in.wav", "out.flac"},
      {"encode", "in.wav", "out.flac", "--background"},
      {"encode", "--volume", "2", "in.wav", "out.flac"},
  };
  for (const auto& args : cases) {
    const auto run = run_cli(args);
    EXPECT_EQ(run.exit_code, 2) << args.size();
    EXPECT_EQ(run.err, "usage: wisp-cli encode [--background LEVEL] IN OUT\n");
  }
}

}  // namespace
}  // namespace wisp
