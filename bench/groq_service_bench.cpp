// What the wire protocol adds on top of a bare HTTP exchange: the same 50 kB sent as a
// plain POST, as a multipart form, and through transcribe_with_check (form building,
// response reading, the reliability check), all against a loopback service that answers
// at once, over a warm pooled connection.

#include <string>

#include <benchmark/benchmark.h>

#include "http/http_client.h"
#include "support/loopback_service.h"
#include "transcribe/groq_service.h"
#include "transcribe/service_addresses.h"

namespace wisp {
namespace {

constexpr std::size_t kUploadBytes = 50 * 1024;

// A service that answers every upload at once with a reliable transcript.
void answer_at_once(test::LoopbackService& service) {
  service.set_recording(false);
  service.set_default(
      std::string(kTranscriptionPath),
      test::LoopbackReply{.body = R"({"text":" hello world ","language":"English","segments":)"
                                  R"([{"avg_logprob":-0.2,"no_speech_prob":0.01}]})"});
}

std::string upload_bytes() {
  std::string bytes = "fLaC";
  bytes.resize(kUploadBytes, '\x5a');
  return bytes;
}

void BM_BarePost(benchmark::State& state) {
  test::LoopbackService service;
  answer_at_once(service);
  HttpRequest request;
  request.method = "POST";
  request.url = service.url(kTranscriptionPath);
  request.body = upload_bytes();
  request.bearer_token = Secret("gsk_benchmarkkey");
  shared_http_client().send(request);  // warm the pool
  for (auto _ : state) {
    const HttpResponse response = shared_http_client().send(request);
    if (response.status != 200) state.SkipWithError("no answer");
    benchmark::DoNotOptimize(response.body.data());
  }
}
BENCHMARK(BM_BarePost)->Unit(benchmark::kMicrosecond);

void BM_BareMultipartPost(benchmark::State& state) {
  test::LoopbackService service;
  answer_at_once(service);
  HttpRequest request;
  request.method = "POST";
  request.url = service.url(kTranscriptionPath);
  request.parts = {{"file", upload_bytes(), "dictation.flac", "audio/flac"}};
  request.bearer_token = Secret("gsk_benchmarkkey");
  shared_http_client().send(request);
  for (auto _ : state) {
    const HttpResponse response = shared_http_client().send(request);
    if (response.status != 200) state.SkipWithError("no answer");
    benchmark::DoNotOptimize(response.body.data());
  }
}
BENCHMARK(BM_BareMultipartPost)->Unit(benchmark::kMicrosecond);

void BM_TranscribeWithCheck(benchmark::State& state) {
  test::LoopbackService service;
  answer_at_once(service);
  TranscriptionRequest request;
  request.audio = upload_bytes();
  request.api_key = Secret("gsk_benchmarkkey");
  request.endpoint = service.url(kTranscriptionPath);
  request.model = "whisper-large-v3-turbo";
  request.language = "en";
  request.prompt = "Earlier words of the take.";
  (void)transcribe_with_check(request);
  for (auto _ : state) {
    const TranscriptionReport report = transcribe_with_check(request);
    if (!report.outcome.ok() || report.passes != 1) state.SkipWithError("unexpected outcome");
    benchmark::DoNotOptimize(report.passes);
  }
}
BENCHMARK(BM_TranscribeWithCheck)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace wisp
