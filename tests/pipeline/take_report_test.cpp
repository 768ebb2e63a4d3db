/*
 * Tests how per-piece results become a take's report: engine_label names the engines that
 * transcribed pieces, and add_piece_results folds a list of ChunkResult values into a TakeReport
 * that timings_line renders as a single key=value line.
 */
#include "pipeline/take_report.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pipeline/engine_label.h"

namespace wisp {
namespace {

// Builds a default result that differs only in its engine.
ChunkResult piece(std::optional<PieceEngine> engine) {
  ChunkResult result;
  result.engine = engine;
  return result;
}

constexpr PieceEngine kService = PieceEngine::Service;
constexpr PieceEngine kOnDevice = PieceEngine::OnDevice;

TEST(EngineLabel, NamesTheEnginesThatTranscribed) {
  struct Case {
    std::vector<ChunkResult> results;
    std::optional<std::string> label;
  };
  // Pieces without an engine add nothing, and when every piece lacks one the label is nullopt;
  // with both engines the service is named first whatever the piece order.
  const Case cases[] = {
      {{}, std::nullopt},
      {{piece(std::nullopt), piece(std::nullopt)}, std::nullopt},
      {{piece(kService), piece(std::nullopt)}, "Groq"},
      {{piece(kOnDevice)}, "On this PC"},
      {{piece(kOnDevice), piece(std::nullopt), piece(kService)}, "Groq + on this PC"},
  };
  for (const Case& c : cases) EXPECT_EQ(engine_label(c.results), c.label);
}

TEST(TakeReport, SummarisesThePiecesIntoTheTimingsLine) {
  ChunkResult silent;
  silent.silent = true;
  silent.encode_ms = 40;
  ChunkResult service = piece(kService);
  service.format = AudioFormat::Wav;
  service.language = "en";
  service.path = "transcribe";
  service.encode_ms = 12;
  service.service_ms = 300;
  service.bytes = 1000;
  service.tries = 2;
  ChunkResult device = piece(kOnDevice);
  device.format = AudioFormat::Flac;
  device.language = "offline";
  device.path = "transcribe";
  device.service_ms = 900;
  device.bytes = 500;
  device.tries = 1;

  TakeReport report;
  report.held_ms = 45000;
  report.tone = "plain";
  report.cleanup_ms = 210;
  report.cleanup_why = "applied \"punctuate\" model=m";
  report.release_ms = 1234;
  // bytes=1500 is the sum 1000 + 500, while encode=40, groq=900 and tries=2 each equal the largest
  // value among the pieces; fmt, language and path match the first piece that is not silent, and
  // the double quotes in cleanup_why become single quotes inside the quoted value.
  add_piece_results(report, {silent, service, device});
  EXPECT_EQ(timings_line(report),
            "stages held=45000 open_wait=0 stop=0 encode=40 bytes=1500 fmt=wav groq=900 tries=2 "
            "cleanup=210 cleanup_why=\"applied 'punctuate' model=m\" paste=0 release=1234 "
            "tone=plain engine=Groq + on this PC keydown_overlay_ms=0 keydown_first_sample_ms=na "
            "language=en path=transcribe");

  // With only a silent piece, fmt still reads flac, language and path read na, tone reads none,
  // engine and cleanup_why are left out, and keydown_first_sample_ms shows 7 instead of na.
  TakeReport nothing;
  nothing.first_sample_ms = 7;
  add_piece_results(nothing, {silent});
  EXPECT_EQ(timings_line(nothing),
            "stages held=0 open_wait=0 stop=0 encode=40 bytes=0 fmt=flac groq=0 tries=0 "
            "cleanup=0 paste=0 release=0 tone=none keydown_overlay_ms=0 "
            "keydown_first_sample_ms=7 language=na path=na");
}

}  // namespace
}  // namespace wisp
