// A stand-in speech service as a program of its own, for scripts that time wisp-cli: every
// transcription is answered after a fixed delay with a short sentence, every chat completion
// with the user's own text (a cleanup that keeps every word). Prints its base address on the
// first line of standard output, then one line per transcription request; runs until SIGINT
// or SIGTERM.
//
//   wisp_loopback_server [--transcription-delay-ms N]
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "support/loopback_service.h"

namespace {

using nlohmann::json;
using wisp::test::LoopbackReply;
using wisp::test::RecordedRequest;

}  // namespace

int main(int argc, char** argv) {
  std::chrono::milliseconds delay{300};
  for (int k = 1; k < argc; ++k) {
    const std::string arg = argv[k];
    if (arg == "--transcription-delay-ms" && k + 1 < argc) {
      delay = std::chrono::milliseconds(std::stoi(argv[++k]));
    } else {
      std::cerr << "usage: wisp_loopback_server [--transcription-delay-ms N]\n";
      return 2;
    }
  }

  // Block the stop signals before any thread starts, so that only sigwait sees them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  wisp::test::LoopbackService service;
  service.set_recording(false);
  std::atomic<int> pieces{0};
  service.set_handler("/openai/v1/audio/transcriptions", [&](const RecordedRequest&) {
    const int n = ++pieces;
    std::printf("transcription %d\n", n);
    std::fflush(stdout);
    const json segment = {{"avg_logprob", -0.1}, {"no_speech_prob", 0.01}};
    LoopbackReply reply{200, json{{"text", "This is sentence number " + std::to_string(n) + "."},
                                  {"language", "english"},
                                  {"segments", {segment}}}
                                 .dump()};
    reply.delay = delay;
    return reply;
  });
  service.set_handler("/openai/v1/chat/completions", [](const RecordedRequest& request) {
    const json content = request.json["messages"][1]["content"];
    return LoopbackReply{200, json{{"choices", {{{"message", {{"content", content}}}}}}}.dump()};
  });

  std::printf("%s\n", service.base_url().c_str());
  std::fflush(stdout);
  int signal_number = 0;
  sigwait(&stop_signals, &signal_number);
  return 0;
}
