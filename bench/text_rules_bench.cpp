// apply_text_rules on a long, speech-like transcript: the rules run on every take, so
// they must stay linear in the length of the text.
#include <benchmark/benchmark.h>

#include <string>

#include "textrules/text_rules.h"

namespace {

// Cycles through the five sentences until the text reaches the requested length, then cuts it to
// exactly that length, so the end may fall mid-word. 2000 characters take a few dozen sentences.
std::string speech_like_transcript(std::size_t length) {
  const char* const sentences[] = {
      "so um I think we should meet on Tuesday comma maybe at the office period ",
      "uh the numbers look good question mark ",
      "new paragraph and then , we can talk about the budget open quote later close quote ",
      "umm let me see exclamation point the report is due Friday no wait Thursday period ",
      "new line thanks again for your help , everyone full stop ",
  };
  std::string text;
  for (std::size_t i = 0; text.size() < length; ++i) text += sentences[i % std::size(sentences)];
  text.resize(length);
  return text;
}

void BM_ApplyTextRules(benchmark::State& state) {
  const std::string transcript = speech_like_transcript(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(wisp::apply_text_rules(transcript));
  // Reports throughput in bytes per second, so linear cost shows as roughly the same rate across
  // the 2k, 20k and 200k runs below.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(transcript.size()));
}
BENCHMARK(BM_ApplyTextRules)->Arg(2'000)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMicrosecond);

}  // namespace
