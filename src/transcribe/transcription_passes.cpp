/*
 * Judges and ranks transcription results. is_unreliable flags empty text, a low or NaN mean log
 * probability, or likely non-speech with few words. choose_better uses it to rank two passes, and
 * winner copies a missing language over from the loser.
 */
#include "transcribe/transcription_passes.h"

#include <cmath>
#include <utility>

#include "base/unicode_text.h"

namespace wisp {
namespace {

constexpr float kLowestReliableLogprob = -1.0f;
constexpr float kHighestReliableNoSpeech = 0.7f;
constexpr std::size_t kFewWords = 3;

// `won` arrives by value and is returned with at most its language filled in.
TranscriptionResult winner(TranscriptionResult won, const TranscriptionResult& lost) {
  if (!won.language) won.language = lost.language;
  return won;
}

}  // namespace

bool is_unreliable(const TranscriptionResult& result) {
  if (result.text.empty()) return true;
  // A NaN compares false with everything; a value that cannot be judged cannot vouch.
  if (result.avg_logprob &&
      (std::isnan(*result.avg_logprob) || *result.avg_logprob < kLowestReliableLogprob)) {
    return true;
  }
  // A high no_speech_prob condemns only short texts. With 0.9, "hello there friend" (three words)
  // passes, while "uh okay" (two) is unreliable. A NaN here fails the comparison and vouches.
  return result.no_speech_prob && *result.no_speech_prob > kHighestReliableNoSpeech &&
         split_words(result.text).size() < kFewWords;
}

TranscriptionResult choose_better(TranscriptionResult first, TranscriptionResult second) {
  if (first.text.empty()) return winner(std::move(second), first);
  if (second.text.empty()) return winner(std::move(first), second);
  const bool first_unreliable = is_unreliable(first);
  const bool second_unreliable = is_unreliable(second);
  if (first_unreliable != second_unreliable) {
    return first_unreliable ? winner(std::move(second), first) : winner(std::move(first), second);
  }
  // Length is counted in scalars, not bytes. "日本語" (3 scalars, 9 bytes) loses to "abcd" (4), and
  // equal counts go to `second`.
  if (count_scalars(first.text) > count_scalars(second.text)) {
    return winner(std::move(first), second);
  }
  return winner(std::move(second), first);
}

}  // namespace wisp
