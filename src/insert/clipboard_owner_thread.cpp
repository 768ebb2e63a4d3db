#include "insert/clipboard_owner_thread.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "base/thread_name.h"

namespace wisp {
namespace {

// What the insertion and the owner thread share; kept alive by both, so either may go first.
struct OwnerChannels {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<Status> start_report;
  std::optional<Instant> keys_sent_at;
  bool finish_requested = false;
  std::optional<Result<bool>> answer;
  // The serving publisher, for the notice that the keys are being sent; null before it
  // published and once it is gone.
  ClipboardPublisher* publisher = nullptr;
};

void run_owner(const std::shared_ptr<OwnerChannels>& channels, const PublisherFactory& factory,
               Clock& clock) {
  set_current_thread_name("wisp-clip");
  std::unique_ptr<ClipboardPublisher> publisher = factory();
  // However this ends, the publisher is unknown to keys_sent() before it is destroyed.
  struct Forget {
    OwnerChannels& channels;
    ~Forget() {
      std::lock_guard lock(channels.mutex);
      channels.publisher = nullptr;
    }
  } forget{*channels};
  const Status published = publisher->publish();
  {
    std::lock_guard lock(channels->mutex);
    channels->start_report = published;
    if (published) channels->publisher = publisher.get();
  }
  channels->changed.notify_all();
  if (!published) return;

  const Instant started = clock.now();
  bool rendered = false;
  for (;;) {
    // Read before the answer to serving: a read counts only when the keys were sent before it.
    const bool told = [&] {
      std::lock_guard lock(channels->mutex);
      return channels->keys_sent_at.has_value();
    }();
    rendered = publisher->serve(kOwnerServeSlice) && told;
    if (rendered) break;
    std::lock_guard lock(channels->mutex);
    const Instant now = clock.now();
    if (channels->finish_requested) break;
    if (channels->keys_sent_at && now - *channels->keys_sent_at >= kOwnerAfterKeys) break;
    if (!channels->keys_sent_at && now - started > kOwnerUntold) break;
  }
  {
    std::lock_guard lock(channels->mutex);
    channels->publisher = nullptr;
  }
  publisher.reset();
  {
    std::lock_guard lock(channels->mutex);
    channels->answer = Result<bool>(rendered);
  }
  channels->changed.notify_all();
}

// An owner thread that failed: whatever it has not reported yet is that failure.
void give_up(OwnerChannels& channels, const std::string& reason) {
  {
    std::lock_guard lock(channels.mutex);
    channels.publisher = nullptr;
    if (!channels.start_report) channels.start_report = Status(fail(reason));
    if (!channels.answer) channels.answer = Result<bool>(fail(reason));
  }
  channels.changed.notify_all();
}

class ThreadOwner final : public ClipboardOwner {
 public:
  ThreadOwner(std::shared_ptr<OwnerChannels> channels, Clock& clock, std::thread thread)
      : channels_(std::move(channels)), clock_(clock), thread_(std::move(thread)) {}

  // Nobody listens any more: the owner stops within one serving slice.
  ~ThreadOwner() override { (void)stop(); }

  std::optional<Status> wait_for_start(std::chrono::milliseconds limit) override {
    std::unique_lock lock(channels_->mutex);
    clock_.wait_until(lock, channels_->changed, clock_.now() + limit,
                      [&] { return channels_->start_report.has_value(); });
    return channels_->start_report;
  }

  void keys_sent() override {
    std::lock_guard lock(channels_->mutex);
    if (channels_->publisher != nullptr) channels_->publisher->keys_sent();
    channels_->keys_sent_at = clock_.now();
  }

  std::optional<Status> stop() override {
    finish();
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(channels_->mutex);
    return channels_->start_report;
  }

  void finish() override {
    std::lock_guard lock(channels_->mutex);
    channels_->finish_requested = true;
  }

  std::optional<Result<bool>> wait_for_answer(std::chrono::milliseconds limit) override {
    std::unique_lock lock(channels_->mutex);
    clock_.wait_until(lock, channels_->changed, clock_.now() + limit,
                      [&] { return channels_->answer.has_value(); });
    return channels_->answer;
  }

 private:
  std::shared_ptr<OwnerChannels> channels_;
  Clock& clock_;
  std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<ClipboardOwner>> start_clipboard_owner_thread(PublisherFactory factory,
                                                                     Clock& clock) {
  auto channels = std::make_shared<OwnerChannels>();
  std::thread thread;
  try {
    thread = std::thread([channels, factory = std::move(factory), &clock] {
      try {
        run_owner(channels, factory, clock);
      } catch (const std::exception& error) {
        give_up(*channels, error.what());
      } catch (...) {
        give_up(*channels, "the clipboard owner stopped unexpectedly");
      }
    });
  } catch (const std::system_error& error) {
    return fail(error.what());
  }
  return std::unique_ptr<ClipboardOwner>(
      std::make_unique<ThreadOwner>(channels, clock, std::move(thread)));
}

}  // namespace wisp
