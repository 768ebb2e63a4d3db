// A stand-in for the warm capture stream's command thread, for tests of everything that arms
// and stops takes (the controller, the end-to-end take).
//
// It serves the stream's command channel on its own thread from construction until
// destruction (or close()). The test scripts how each command is answered and feeds the take:
//
//   FakeCaptureStream stream;                 // pass stream.channel() and stream.meter()
//                                             // to AppState
//   stream.queue_arm(ArmAnswer::hold());      // the next Arm waits for answer_held_arm()
//   stream.queue_stop(StopAnswer::audio(rest));  // the next Stop returns `rest`
//   ...press the key...
//   stream.wait_for_arms(1);
//   stream.push_piece(piece);                 // cut pieces land in the armed take's queue
//   stream.mark_first_sample(clock.now());
//
// Without a scripted answer, an Arm is answered at once with a handle and a Stop at once with
// empty remaining audio. Every handle shares the stream's meter; set it with
// `stream.meter()->store(level)`. Thread-safe: the test thread, the stream's own thread and
// the controller's threads may all use it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "warm/warm_command.h"

namespace wisp::test {

// How one Arm is answered.
struct ArmAnswer {
  enum class Kind { Handle, Error, Hold };
  Kind kind = Kind::Handle;
  std::string error;

  // A handle, at once.
  static ArmAnswer handle() { return {}; }
  // The error text, at once.
  static ArmAnswer error_text(std::string text) { return {Kind::Error, std::move(text)}; }
  // No answer until the test calls answer_held_arm() (a slow stream, a late answer, or none).
  static ArmAnswer hold() { return {Kind::Hold, {}}; }
};

// How one Stop is answered.
struct StopAnswer {
  enum class Kind { Audio, Error, Never };
  Kind kind = Kind::Audio;
  CapturedAudio remaining;  // the audio not yet cut into pieces
  std::string error;

  static StopAnswer audio(CapturedAudio remaining = {}) {
    return {Kind::Audio, std::move(remaining), {}};
  }
  static StopAnswer error_text(std::string text) { return {Kind::Error, {}, std::move(text)}; }
  // The reply is never sent.
  static StopAnswer never() { return {Kind::Never, {}, {}}; }
};

class FakeCaptureStream {
 public:
  FakeCaptureStream() : thread_([this] { serve(); }) {}
  ~FakeCaptureStream() {
    close();
    thread_.join();
  }
  FakeCaptureStream(const FakeCaptureStream&) = delete;
  FakeCaptureStream& operator=(const FakeCaptureStream&) = delete;

  // The sending end the program holds (AppState's capture command channel).
  std::shared_ptr<WarmChannel> channel() const { return channel_; }
  // The level meter every handle carries.
  std::shared_ptr<Meter> meter() const { return meter_; }

  // Plays a stream whose thread has gone: every later send fails.
  void close() { channel_->close(); }

  // Answers for the next commands, used in order; once used up, the defaults apply.
  void queue_arm(ArmAnswer answer) {
    std::lock_guard lock(mutex_);
    arm_answers_.push_back(std::move(answer));
  }
  void queue_stop(StopAnswer answer) {
    std::lock_guard lock(mutex_);
    stop_answers_.push_back(std::move(answer));
  }

  // What the next handles carry.
  void set_pre_roll(std::uint64_t samples) {
    std::lock_guard lock(mutex_);
    pre_roll_ = samples;
  }
  void set_notice(std::string notice) {
    std::lock_guard lock(mutex_);
    notice_ = std::move(notice);
  }

  // Sends a handle to the Arm that was held. True when the controller took it; false when
  // it had given up waiting (or nothing is held), as the real stream would learn and then
  // stop that take.
  bool answer_held_arm() {
    std::shared_ptr<OneShot<Result<CaptureHandle>>> reply;
    CaptureHandle handle;
    {
      std::lock_guard lock(mutex_);
      if (!held_arm_) return false;
      reply = std::move(held_arm_);
      held_arm_.reset();
      handle = current_;
    }
    return reply->send(std::move(handle));
  }

  // A piece cut from the take armed last (dropped when no take was armed yet).
  void push_piece(CapturedAudio piece) {
    std::shared_ptr<PieceQueue> pieces;
    {
      std::lock_guard lock(mutex_);
      pieces = current_.pieces;
    }
    if (pieces) pieces->push(std::move(piece));
  }

  // The moment the first new sample of the take armed last arrived.
  void mark_first_sample(Instant at) {
    std::shared_ptr<FirstSampleSlot> slot;
    {
      std::lock_guard lock(mutex_);
      slot = current_.first_sample;
    }
    if (slot) slot->set_if_empty(at);
  }

  // What the stream was asked.
  int arms() const {
    std::lock_guard lock(mutex_);
    return arms_;
  }
  int stops() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(stopped_take_ids_.size());
  }
  // The take ids of the Stop commands, in order (each Arm makes the next id, from 1).
  std::vector<std::uint64_t> stopped_take_ids() const {
    std::lock_guard lock(mutex_);
    return stopped_take_ids_;
  }
  // The microphone names of the Arm commands and SetMicrophone commands, in order.
  std::vector<std::optional<std::string>> arm_microphones() const {
    std::lock_guard lock(mutex_);
    return arm_microphones_;
  }
  std::vector<std::optional<std::string>> set_microphones() const {
    std::lock_guard lock(mutex_);
    return set_microphones_;
  }

  // Wait in real time (up to `limit`) until the stream has served that many commands.
  bool wait_for_arms(int count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    return wait([&] { return arms_ >= count; }, limit);
  }
  bool wait_for_stops(int count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const {
    return wait([&] { return static_cast<int>(stopped_take_ids_.size()) >= count; }, limit);
  }

 private:
  template <class Ready>
  bool wait(Ready ready, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return served_.wait_for(lock, limit, ready);
  }

  void serve() {
    while (std::optional<WarmCommand> command = channel_->receive()) {
      std::visit([this](auto& message) { answer(message); }, *command);
      served_.notify_all();
    }
  }

  void answer(SetMicrophone& message) {
    std::lock_guard lock(mutex_);
    set_microphones_.push_back(message.name);
  }

  void answer(Arm& message) {
    ArmAnswer answer;
    CaptureHandle handle;
    {
      std::lock_guard lock(mutex_);
      ++arms_;
      arm_microphones_.push_back(message.name);
      if (!arm_answers_.empty()) {
        answer = std::move(arm_answers_.front());
        arm_answers_.pop_front();
      }
      if (answer.kind == ArmAnswer::Kind::Error) {
        // No take started.
      } else {
        current_ = CaptureHandle{.active_name = message.name.value_or("Test microphone"),
                                 .notice = notice_,
                                 .meter = meter_,
                                 .pieces = std::make_shared<PieceQueue>(),
                                 .first_sample = std::make_shared<FirstSampleSlot>(),
                                 .take_id = ++last_take_id_,
                                 .pre_roll = pre_roll_,
                                 .fallback = false};
        handle = current_;
        if (answer.kind == ArmAnswer::Kind::Hold) held_arm_ = message.reply;
      }
    }
    if (answer.kind == ArmAnswer::Kind::Error) {
      message.reply->send(fail(answer.error));
    } else if (answer.kind == ArmAnswer::Kind::Handle) {
      message.reply->send(std::move(handle));
    }
  }

  void answer(Stop& message) {
    StopAnswer answer;
    {
      std::lock_guard lock(mutex_);
      stopped_take_ids_.push_back(message.take_id);
      if (!stop_answers_.empty()) {
        answer = std::move(stop_answers_.front());
        stop_answers_.pop_front();
      }
    }
    if (answer.kind == StopAnswer::Kind::Audio) {
      message.reply->send(std::move(answer.remaining));
    } else if (answer.kind == StopAnswer::Kind::Error) {
      message.reply->send(fail(answer.error));
    }
  }

  const std::shared_ptr<WarmChannel> channel_ = std::make_shared<WarmChannel>();
  const std::shared_ptr<Meter> meter_ = std::make_shared<Meter>(0.0f);

  mutable std::mutex mutex_;
  mutable std::condition_variable served_;
  std::deque<ArmAnswer> arm_answers_;
  std::deque<StopAnswer> stop_answers_;
  std::uint64_t pre_roll_ = 0;
  std::string notice_;
  std::uint64_t last_take_id_ = 0;
  CaptureHandle current_;  // the take armed last
  std::shared_ptr<OneShot<Result<CaptureHandle>>> held_arm_;
  int arms_ = 0;
  std::vector<std::uint64_t> stopped_take_ids_;
  std::vector<std::optional<std::string>> arm_microphones_;
  std::vector<std::optional<std::string>> set_microphones_;

  std::thread thread_;  // last: starts serving once everything above exists
};

}  // namespace wisp::test
