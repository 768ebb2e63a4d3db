#include "offline/provision_on_device.h"

#include <atomic>
#include <chrono>
#include <future>
#include <stop_token>
#include <thread>

#include <gtest/gtest.h>

#include "offline/download_file.h"
#include "offline/transcribe_on_device.h"
#include "offline_test_support.h"
#include "support/loopback_service.h"
#include "test_zip.h"

namespace wisp {
namespace {

using test::LoopbackReply;
using test::LoopbackService;
using test::RecordedRequest;
using test::TempFolder;

constexpr const char* kModelPath = "/models/ggml-base.en.bin";
constexpr const char* kReleasePath = "/release/whisper.zip";
constexpr const char* kMirrorPath = "/mirror/whisper.zip";

const EncodedAudio kAudio{"RIFF....WAVE", AudioFormat::Wav};
const std::string kHelloModel = test::model_body({"out Hello from this PC."});

std::string release_archive() {
  return test::make_zip({
      {"Release/", "", 040755},
      {"Release/ggml.dll", "library", 0100644},
      {"Release/whisper-cli", TempFolder::read(test::kFakeWhisper), 0100755},
  });
}

// True when a thread of this process carries the name (Linux keeps 15 bytes of it).
bool thread_named(const std::string& name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string comm = TempFolder::read(task.path() / "comm");
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (comm == name) return true;
  }
  return false;
}

class Provisioning : public test::OfflineTest {
 protected:
  void SetUp() override {
    model_url_.set(service_.url("/models"));
    archive_url_.set(service_.url(kReleasePath));
    // Release hosts answer with a redirect to their file store.
    service_.set_default(kReleasePath,
                         {.status = 302, .headers = {{"Location", service_.url(kMirrorPath)}}});
    service_.set_default(kMirrorPath,
                         {.body = release_archive(), .content_type = "application/zip"});
    service_.set_default(kModelPath,
                         {.body = kHelloModel, .content_type = "application/octet-stream"});
  }

  std::size_t count(const char* path) const { return service_.requests(path).size(); }

  LoopbackService service_;
};

TEST_F(Provisioning, AMissingModelStartsARunThatFetchesEverythingForTheNextTake) {
  std::atomic<bool> named = false;
  service_.set_handler(kModelPath, [&](const RecordedRequest&) {
    named = thread_named("wisp-whisper");
    return LoopbackReply{.body = kHelloModel};
  });
  Result<std::string> first = transcribe_on_device(config_.path(), "base.en", &kAudio);
  ASSERT_FALSE(first.ok());
  wait_for_provisioning();

  EXPECT_TRUE(named);
  ASSERT_EQ(count(kModelPath), 1u);
  EXPECT_EQ(service_.requests(kModelPath)[0].header("User-Agent"), "Wisp/0.1.0");
  EXPECT_EQ(count(kMirrorPath), 1u);
  EXPECT_TRUE(TempFolder::read(whisper() / "ggml-base.en.bin") == kHelloModel);
  EXPECT_FALSE(std::filesystem::exists(whisper() / "ggml-base.en.part"));

  const Result<std::string> next = transcribe_on_device(config_.path(), "base.en", &kAudio);
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ(*next, "Hello from this PC.");
  // Nothing was missing any more: no new run, no new download.
  wait_for_provisioning();
  EXPECT_EQ(count(kModelPath), 1u);
  EXPECT_EQ(count(kMirrorPath), 1u);
}

TEST_F(Provisioning, AFailedDownloadLeavesNothingBehind) {
  service_.set_default("/models/ggml-small.en.bin", {.status = 404, .body = "Not Found"});
  EXPECT_EQ(run_provisioning(config_.path(), "small.en"), ProvisioningOutcome::Failed);
  EXPECT_TRUE(std::filesystem::is_empty(whisper()));
  EXPECT_EQ(count(kReleasePath), 0u);  // the run ends at the model

  write_model({"out present"});
  service_.set_default(kMirrorPath, {.status = 404, .body = "Not Found"});
  EXPECT_EQ(run_provisioning(config_.path(), "base.en"), ProvisioningOutcome::Failed);
  EXPECT_EQ(count(kModelPath), 0u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(whisper()), {}), 1);
}

TEST_F(Provisioning, OnlyAFileThatLooksLikeAModelIsStoredAsOne) {
  const std::string html = "<!DOCTYPE html><html><body>Sign in to continue</body></html>";
  std::string no_magic = kHelloModel;
  no_magic[0] = 'L';
  const struct {
    const char* what;
    std::string body;
    std::string logged;
  } refused[] = {
      {"a proxy's page", html,
       "ggml-base.en.part has " + std::to_string(html.size()) + " bytes, not a model's size"},
      {"a model's start only", test::model_script({"out Hello"}), "not a model's size"},
      {"no magic number", no_magic, "ggml-base.en.part is not a whisper.cpp model"},
  };
  for (const auto& c : refused) {
    service_.set_default(kModelPath, {.body = c.body});
    EXPECT_EQ(run_provisioning(config_.path(), "base.en"), ProvisioningOutcome::Failed) << c.what;
    EXPECT_TRUE(std::filesystem::is_empty(whisper())) << c.what;
    EXPECT_NE(TempFolder::read(config_ / "wisp.log").find(c.logged), std::string::npos) << c.what;
  }
  EXPECT_EQ(count(kMirrorPath), 0u);

  // A page stored under the model's name by an earlier version counts as missing: the take
  // starts a run, which fetches the real model over it.
  config_.write("whisper/ggml-base.en.bin", html);
  service_.set_default(kModelPath, {.body = kHelloModel});
  const Result<std::string> first = transcribe_on_device(config_.path(), "base.en", &kAudio);
  EXPECT_EQ(first.error(),
            "The whisper.cpp base.en model isn't on this PC yet. Wisp is downloading it for the "
            "next take.");
  wait_for_provisioning();
  EXPECT_TRUE(TempFolder::read(whisper() / "ggml-base.en.bin") == kHelloModel);
  const Result<std::string> next = transcribe_on_device(config_.path(), "base.en", &kAudio);
  ASSERT_TRUE(next.ok()) << next.error();
  EXPECT_EQ(*next, "Hello from this PC.");
}

TEST_F(Provisioning, DownloadsGoOnlyToAllowedAddresses) {
  // An address elsewhere in the clear is refused before any request.
  model_url_.set("http://192.0.2.1/models");
  EXPECT_EQ(run_provisioning(config_.path(), "base.en"), ProvisioningOutcome::Failed);
  EXPECT_NE(TempFolder::read(config_ / "wisp.log")
                .find("Wisp won't send to http://192.0.2.1: WISP_MODEL_BASE_URL must be an https "
                      "address (plain http only to this PC)."),
            std::string::npos);

  // So is a redirect there.
  model_url_.set(service_.url("/models"));
  service_.set_default(kModelPath,
                       {.status = 301, .headers = {{"Location", "http://192.0.2.1/m.bin"}}});
  EXPECT_EQ(run_provisioning(config_.path(), "base.en"), ProvisioningOutcome::Failed);
  EXPECT_NE(TempFolder::read(config_ / "wisp.log")
                .find("redirected elsewhere: Wisp won't send to "
                      "http://192.0.2.1"),
            std::string::npos);
  EXPECT_EQ(count(kModelPath), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(whisper()));
}

TEST_F(Provisioning, CredentialsInAnAddressStayOutOfTheLog) {
  service_.set_default("/private/ggml-base.en.bin", {.status = 403, .body = "Forbidden"});
  model_url_.set("http://wisp:hunter2@127.0.0.1:" + std::to_string(service_.port()) + "/private");
  EXPECT_EQ(run_provisioning(config_.path(), "base.en"), ProvisioningOutcome::Failed);
  const std::string log = TempFolder::read(config_ / "wisp.log");
  EXPECT_NE(log.find("on-device model download failed: " +
                     service_.url("/private/ggml-base.en.bin") + " answered 403"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("hunter2"), std::string::npos) << log;
}

TEST_F(Provisioning, ADownloadStopsAtItsSizeLimit) {
  service_.set_default("/file", {.body = std::string(1000, 'x')});
  const std::filesystem::path file = config_ / "file.part";
  EXPECT_TRUE(download_to_file(service_.url("/file"), "X", file, 1000).ok());
  EXPECT_EQ(std::filesystem::file_size(file), 1000u);

  const Status over = download_to_file(service_.url("/file"), "X", file, 999);
  EXPECT_EQ(over.error(), service_.url("/file") + " is larger than 999 bytes");
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(Provisioning, OverlappingRunsNeverFetchOrExtractTwice) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  const std::string stored_once = test::model_body({"out stored once"});
  service_.set_handler(kModelPath, [released, stored_once](const RecordedRequest&) {
    released.wait();
    return LoopbackReply{.body = stored_once};
  });
  provision_on_device(config_.path(), "base.en");
  while (count(kModelPath) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  // While the first run waits for its download, others end at once.
  EXPECT_EQ(run_provisioning(config_.path(), "base.en"), ProvisioningOutcome::AnotherRunActive);
  provision_on_device(config_.path(), "small.en");
  EXPECT_FALSE(transcribe_on_device(config_.path(), "base.en", &kAudio).ok());
  release.set_value();
  wait_for_provisioning();

  EXPECT_EQ(count(kModelPath), 1u);
  EXPECT_EQ(count("/models/ggml-small.en.bin"), 0u);
  EXPECT_EQ(count(kMirrorPath), 1u);
  EXPECT_TRUE(TempFolder::read(whisper() / "ggml-base.en.bin") == stored_once);
  EXPECT_EQ(run_provisioning(config_.path(), "base.en"), ProvisioningOutcome::Complete);
  EXPECT_EQ(count(kMirrorPath), 1u);
}

TEST_F(Provisioning, WhisperBinNamingAFolderStillStopsTheArchiveDownload) {
  write_model({"out from the tree"});
  bin_.set(config_.path().string());
  EXPECT_EQ(run_provisioning(config_.path(), "base.en"), ProvisioningOutcome::Complete);

  const Result<std::string> result = transcribe_on_device(config_.path(), "base.en", &kAudio);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(),
            "whisper.cpp isn't on this PC yet. Wisp is downloading it for the next take.");
  wait_for_provisioning();
  EXPECT_EQ(count(kReleasePath), 0u);
}

TEST_F(Provisioning, AStopAbandonsTheDownloadAndLeavesNothingBehind) {
  // A model host that never finishes: without the stop the run would last 15 minutes.
  service_.set_default(kModelPath, {.body = std::string(4096, 'm'),
                                    .trickle_bytes = 64,
                                    .trickle_interval = std::chrono::milliseconds(20),
                                    .trickle_forever = true});
  std::stop_source stop;
  provision_on_device(config_.path(), "base.en", stop.get_token());
  while (count(kModelPath) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stop.request_stop();
  wait_for_provisioning();

  EXPECT_TRUE(std::filesystem::is_empty(whisper()));
  EXPECT_EQ(count(kMirrorPath), 0u);
  const std::string log = TempFolder::read(config_ / "wisp.log");
  EXPECT_NE(log.find("on-device model download stopped"), std::string::npos) << log;
  EXPECT_EQ(log.find("failed"), std::string::npos) << log;

  // Once stopped, no run starts and no run fetches anything.
  provision_on_device(config_.path(), "base.en", stop.get_token());
  EXPECT_FALSE(provisioning_active());
  EXPECT_EQ(run_provisioning(config_.path(), "base.en", stop.get_token()),
            ProvisioningOutcome::Stopped);
  EXPECT_EQ(count(kModelPath), 1u);
}

TEST_F(Provisioning, TurnedOffStartsNothing) {
  provision_on_device(config_.path(), "none");
  EXPECT_EQ(run_provisioning(config_.path(), "groq"), ProvisioningOutcome::TurnedOff);
  wait_for_provisioning();
  EXPECT_TRUE(service_.requests().empty());
  EXPECT_FALSE(std::filesystem::exists(whisper()));
}

}  // namespace
}  // namespace wisp
