// The rules behind the second transcription pass: when a result looks unreliable,
// and which of two results to keep.
#pragma once

#include "transcribe/service_types.h"

namespace wisp {

// Empty text; or avg_logprob below -1.0; or no_speech_prob above 0.7 with fewer than
// three words.
bool is_unreliable(const TranscriptionResult& result);

// The better of two successful passes: a non-empty text beats an empty one (the first
// is looked at first), a reliable result an unreliable one, then the longer text, the
// second on a tie. The winner keeps the loser's language when it has none.
TranscriptionResult choose_better(TranscriptionResult first, TranscriptionResult second);

}  // namespace wisp
