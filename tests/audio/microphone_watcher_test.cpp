/*
 * Tests MicrophoneWatcher on a background thread driven by a manual clock. The watcher publishes
 * the status JSON once at start. After that, a pass follows each clock advance or device
 * notification, and a pass publishes only when the status changed. The preference is read at the
 * once-a-second look. A failed listing is retried every second, because a returning sound server
 * sends no notification. If subscribing fails, the watcher logs that once and keeps refreshing by
 * the clock.
 */
#include "audio/microphone_watcher.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/eventually.h"
#include "support/fake_audio_backend.h"
#include "support/manual_clock.h"

namespace wisp {
namespace {

using namespace std::chrono_literals;
using test::FakeAudioBackend;
using test::FakeDevice;

using test::eventually;

class MicrophoneWatcherTest : public testing::Test {
 protected:
  // These are the same two devices as the status tests, with "Microphone Array" as the default.
  MicrophoneWatcherTest() {
    audio.add_device(FakeDevice{.name = "Microphone Array"});
    audio.add_device(FakeDevice{.name = "Jack Mic"});
    audio.set_default("Microphone Array");
  }

  void start() {
    MicrophoneWatcherOptions options;
    // The callbacks run on the watcher's thread, so each one takes the fixture mutex that the test
    // thread also uses.
    options.read_preference = [this] {
      std::lock_guard lock(mutex);
      return preference;
    };
    options.publish = [this](const nlohmann::ordered_json& status) {
      std::lock_guard lock(mutex);
      published.push_back(status);
    };
    options.log_info = [this](const std::string& line) {
      std::lock_guard lock(mutex);
      logged.push_back(line);
    };
    watcher = std::make_unique<MicrophoneWatcher>(audio, options, clock);
    // Waiting for the first pass and then for the watcher to block on the clock makes sure that a
    // later advance wakes a sleeping watcher rather than racing its start.
    ASSERT_TRUE(eventually([&] { return watcher->passes() >= 1; }));
    ASSERT_TRUE(clock.wait_for_waiters(1));
  }

  // Lets the watcher's clock move by `by` and waits until it has finished the pass this
  // releases and is asleep again.
  void run_pass(std::chrono::milliseconds by) {
    // The pass count is taken before advancing so the wait can tell this pass from earlier ones.
    const std::uint64_t before = watcher->passes();
    clock.advance(by);
    ASSERT_TRUE(eventually([&] { return watcher->passes() > before; }));
    ASSERT_TRUE(clock.wait_for_waiters(1));
  }

  void set_preference(std::optional<std::string> name) {
    std::lock_guard lock(mutex);
    preference = std::move(name);
  }
  std::vector<std::string> messages() {
    std::lock_guard lock(mutex);
    std::vector<std::string> out;
    for (const auto& status : published) out.push_back(status["message"].get<std::string>());
    return out;
  }

  FakeAudioBackend audio;
  test::ManualClock clock;
  std::mutex mutex;
  std::optional<std::string> preference;
  std::vector<nlohmann::ordered_json> published;
  std::vector<std::string> logged;
  std::unique_ptr<MicrophoneWatcher> watcher;
};

TEST_F(MicrophoneWatcherTest, PublishesAtStartThenOnlyWhatChangedAtTheSecondRefresh) {
  start();
  EXPECT_EQ(messages(), std::vector<std::string>{"Microphone Array · system default"});

  // One second triggers the periodic refresh, and an unchanged status is not resent.
  run_pass(1000ms);  // refreshed, nothing changed: nothing sent
  EXPECT_EQ(messages().size(), 1u);

  // A settings change is no device notification: it shows at the next once-a-second look.
  set_preference("Jack Mic");
  run_pass(1000ms);
  EXPECT_EQ(messages(),
            (std::vector<std::string>{"Microphone Array · system default", "Jack Mic"}));
}

TEST_F(MicrophoneWatcherTest, ADeviceNotificationIsPublishedOnTheNextPass) {
  set_preference("Jack Mic");
  start();
  // Removing the device sends a notification. The clock then moves only 200 ms, short of the
  // one-second refresh, so the new status comes from the notification.
  audio.remove_device("Jack Mic");
  run_pass(200ms);
  ASSERT_EQ(messages().size(), 2u);
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(published.back()["message"], "Jack Mic isn't connected. Using Microphone Array.");
    EXPECT_EQ(published.back()["usingFallback"], true);
    // Only "Microphone Array" is left.
    EXPECT_EQ(published.back()["devices"].size(), 1u);
  }

  audio.add_device(FakeDevice{.name = "Jack Mic"});
  run_pass(200ms);
  EXPECT_EQ(messages().back(), "Jack Mic");
  // The subscription worked, so nothing was logged.
  EXPECT_TRUE(logged.empty());
}

// With notifications the devices are read only when one arrives, unless the last listing
// failed: a sound server that comes back says nothing.
TEST_F(MicrophoneWatcherTest, AFailedListingIsTriedAgainEverySecond) {
  start();
  const std::size_t listed = audio.listings();
  // A periodic pass does not list the devices again while notifications work.
  run_pass(1000ms);
  EXPECT_EQ(audio.listings(), listed);

  // The last publish was a second ago: the notification is read at once.
  audio.fail_listing("the sound server is away");
  // Adding a device fires a notification. Its listing fails, and the generic error is published
  // without any clock advance.
  audio.add_device(FakeDevice{.name = "USB Mic"});
  ASSERT_TRUE(eventually([&] { return messages().back() == "couldn't list microphones"; }));
  // The watcher must be asleep again before the failure is cleared, or it could list during the
  // change.
  ASSERT_TRUE(clock.wait_for_waiters(1));
  audio.fail_listing(std::nullopt);
  // No notification follows, so only the retry after the failure lists again. The status is back
  // to the default, giving three publishes: start, error and recovery.
  run_pass(1000ms);
  EXPECT_EQ(messages().back(), "Microphone Array · system default");
  EXPECT_EQ(messages().size(), 3u);
}

TEST_F(MicrophoneWatcherTest, WithoutNotificationsItLogsOnceAndStillRefreshes) {
  // Subscribing fails, so start() should see exactly one log line with the backend's text.
  audio.fail_subscribe("no notification service");
  start();
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(logged, std::vector<std::string>{
                          "microphone notifications unavailable: no notification service"});
  }
  audio.remove_device("Microphone Array");
  run_pass(1000ms);
  // With no notifications, the removal shows only at the one-second refresh, with "Jack Mic" as
  // the default.
  EXPECT_EQ(messages().back(), "Jack Mic · system default");

  // After stop, removing a device adds nothing to the two publishes.
  watcher->stop();
  audio.remove_device("Jack Mic");
  EXPECT_EQ(messages().size(), 2u);
}

}  // namespace
}  // namespace wisp
