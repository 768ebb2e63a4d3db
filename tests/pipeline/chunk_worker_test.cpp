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

#include "pipeline/chunk_worker.h"
#include "support/loopback_service.h"
#include "support/scoped_env.h"
#include "support/memory_credential_store.h"
#include "support/speech_like_audio.h"
#include "support/temp_folder.h"
#include "transcribe/service_addresses.h"

namespace wisp {
namespace {

using test::heard;

using nlohmann::json;
using test::LoopbackReply;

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
  test::ScopedEnv api_base{"WISP_API_BASE", service.base_url()};
  test::TempFolder config;
  test::MemoryCredentialStore store;
  ApiKeyStore keys{store, config.path()};
};

// Counts the pieces that are reading the key at the same time. The first two readers wait for
// each other, and every read lasts a moment, so a third piece that got past its permit would
// be seen overlapping. No key is found, so no piece goes on to the network.
class CountingKeyStore : public test::MemoryCredentialStore {
 public:
  CredentialRead read(std::string_view target) override {
    {
      std::unique_lock lock(mutex_);
      ++started_;
      most_in_flight_ = std::max(most_in_flight_, ++in_flight_);
      changed_.notify_all();
      changed_.wait_for(lock, std::chrono::seconds(10), [&] { return started_ >= 2; });
      changed_.wait_for(lock, std::chrono::milliseconds(50), [] { return false; });
      --in_flight_;
    }
    return MemoryCredentialStore::read(target);
  }
  int most_in_flight() {
    std::scoped_lock lock(mutex_);
    return most_in_flight_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int started_ = 0;
  int in_flight_ = 0;
  int most_in_flight_ = 0;
};

TEST_F(ChunkWorker, TwoPiecesAtMostAreTranscribedAtOnce) {
  CountingKeyStore counting;
  ApiKeyStore no_key{counting, config.path()};
  ChunkPermits permits;
  std::vector<ChunkJob> jobs;
  for (std::uint32_t index = 0; index < 3; ++index) {
    jobs.push_back(job(index, permits));
    jobs.back().keys = &no_key;
    jobs.back().piece.settings.offline_model = "off";
  }
  std::vector<std::thread> workers;
  for (const ChunkJob& j : jobs) workers.emplace_back(run_chunk_worker, j);

  for (const ChunkJob& j : jobs) {
    SCOPED_TRACE(j.piece.index);
    const std::optional<ChunkResult> result = result_of(j);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, "Add a Groq API key in Wisp settings.");
    EXPECT_EQ(result->format, AudioFormat::Flac);
    EXPECT_TRUE(std::filesystem::exists(config / "spool" / "take-9" /
                                        ("000" + std::to_string(j.piece.index) + ".audio")));
  }
  for (std::thread& worker : workers) worker.join();
  EXPECT_EQ(counting.most_in_flight(), 2);
  EXPECT_TRUE(service.requests().empty());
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
