#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pipeline/take_jobs.h"
#include "support/loopback_service.h"
#include "support/memory_credential_store.h"
#include "support/speech_like_audio.h"
#include "support/temp_folder.h"
#include "transcribe/service_addresses.h"

namespace wisp {
namespace {

using nlohmann::json;
using test::LoopbackReply;

LoopbackReply heard(const std::string& text) {
  const json segment = {{"avg_logprob", -0.1}, {"no_speech_prob", 0.01}};
  return {200, json{{"text", text}, {"language", "english"}, {"segments", {segment}}}.dump()};
}

class ChunkWorker : public ::testing::Test {
 protected:
  ChunkWorker() { store.items[std::string(kKeyTarget)] = "gsk_1Kq0pLmN3vB7tYc2Wd9Fh4Jg6Rs5Ae1Uo"; }

  ChunkJob job(std::uint32_t index, ChunkPermits& permits) {
    ChunkJob job;
    job.piece.index = index;
    job.piece.audio =
        CapturedAudio{test::speech_like_samples(1.5, 16000, {}), 1500, 16000, 0.001f, 1};
    job.piece.config_folder = config.path();
    job.piece.take_id = "take-9";
    job.slot = std::make_shared<OneShot<ChunkResult>>();
    job.keys = &keys;
    job.permits = &permits;
    job.services.sleep = [](std::chrono::milliseconds) {};
    return job;
  }

  static std::optional<ChunkResult> result_of(const ChunkJob& job) {
    return job.slot->receive_until(steady_clock(), steady_clock().now() + std::chrono::seconds(60));
  }

  test::LoopbackService service;
  test::ScopedEnvironment api_base{"WISP_API_BASE", service.base_url()};
  test::TempFolder config;
  test::MemoryCredentialStore store;
  ApiKeyStore keys{store, config.path()};
};

TEST_F(ChunkWorker, TwoPiecesAtMostAreTranscribedAtOnce) {
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  int in_flight = 0;
  int most_in_flight = 0;
  service.set_handler(std::string(kTranscriptionPath), [&](const test::RecordedRequest&) {
    std::unique_lock lock(mutex);
    ++started;
    most_in_flight = std::max(most_in_flight, ++in_flight);
    changed.notify_all();
    // The first two wait for each other; a third that got past its permit would overlap.
    changed.wait_for(lock, std::chrono::seconds(10), [&] { return started >= 2; });
    changed.wait_for(lock, std::chrono::milliseconds(100), [] { return false; });
    --in_flight;
    return heard("piece " + std::to_string(started));
  });

  ChunkPermits permits;
  std::vector<ChunkJob> jobs;
  std::vector<std::thread> workers;
  for (std::uint32_t index = 0; index < 3; ++index) jobs.push_back(job(index, permits));
  for (const ChunkJob& j : jobs) workers.emplace_back(run_chunk_worker, j);

  for (const ChunkJob& j : jobs) {
    SCOPED_TRACE(j.piece.index);
    const std::optional<ChunkResult> result = result_of(j);
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->error);
    EXPECT_EQ(result->text.rfind("piece ", 0), 0u);
    EXPECT_EQ(result->engine, "Groq");
    EXPECT_GT(result->bytes, 0u);
    EXPECT_TRUE(std::filesystem::exists(config / "spool" / "take-9" /
                                        ("000" + std::to_string(j.piece.index) + ".audio")));
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(most_in_flight, 2);
}

TEST_F(ChunkWorker, AnExceptionBecomesThePiecesErrorAndFreesThePermit) {
  service.set_default(std::string(kTranscriptionPath), {503, R"({"error":{"message":"down"}})"});
  ChunkPermits permits(1);
  ChunkJob failing = job(0, permits);
  failing.services.sleep = [](std::chrono::milliseconds) {
    throw std::runtime_error("the retry timer broke");
  };
  run_chunk_worker(failing);
  EXPECT_EQ(result_of(failing)->error, "the retry timer broke");

  // The only permit came back, so the next piece still runs.
  service.set_default(std::string(kTranscriptionPath), heard("next piece"));
  ChunkJob next = job(1, permits);
  run_chunk_worker(next);
  EXPECT_EQ(result_of(next)->text, "next piece");
}

}  // namespace
}  // namespace wisp
