// Writes a speech-like WAV file for scripts that time the take pipeline: mono 16 kHz, with a
// half-second pause every 6.5 seconds, so that pieces are cut the way a dictated take is.
//
//   wisp_speech_wav SECONDS FILE
#include <iostream>
#include <string>
#include <vector>

#include "support/speech_like_audio.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: wisp_speech_wav SECONDS FILE\n";
    return 2;
  }
  const double seconds = std::stod(argv[1]);
  std::vector<wisp::test::SpeechPause> pauses;
  for (double at = 6.5; at < seconds; at += 6.5) pauses.push_back({at, 0.5});
  wisp::test::write_wav(argv[2], wisp::test::speech_like_samples(seconds, 16000, pauses), 16000);
  return 0;
}
