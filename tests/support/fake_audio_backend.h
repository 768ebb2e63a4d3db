// A scripted set of input devices behind the AudioBackend interface, for tests of the
// microphone list, the microphone watcher, the capture stream and the command line.
//
// A test describes devices (a name or an unreadable one, a default input format, failures of
// reading the format, building or starting a stream), picks the default, adds and removes
// devices while the code under test runs, and pushes sample buffers of any format into the
// running streams, all from its own thread:
//
//   FakeAudioBackend audio;
//   audio.add_device({.name = "Microphone Array"});
//   audio.add_device({.name = "USB Mic", .format = {16000, 1, SampleFormat::I16, "s16le"}});
//   audio.set_default("Microphone Array");
//   ...
//   audio.push(std::vector<std::int16_t>(160, 1000));  // into every running stream
//   audio.remove_device("USB Mic");  // its running stream reports an error
//
// Semantics, matching what the real backends promise:
// - Adding or removing a device notifies the subscribers with DeviceEvent::Changed; changing
//   the default notifies them with DeviceEvent::DefaultChanged.
// - Removing a device whose stream is running calls that stream's error callback with
//   "device removed" (the stream stays until its owner drops it, and gets no more samples).
// - A stream starts Live; set_pace only records the pace, for pace_of(): every buffer is
//   delivered as pushed whatever the pace.
// - Callbacks run on the test's thread while the backend's lock is held; destroying a stream
//   or a subscription takes the same lock, so no callback runs after it is gone.
// Thread-safe.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "audio/audio_backend.h"
#include "base/result.h"

namespace wisp::test {

struct FakeDevice {
  std::optional<std::string> name = std::nullopt;  // none: the name cannot be read
  InputFormat format{48000, 2, SampleFormat::F32, "f32"};
  std::optional<std::string> format_error = std::nullopt;  // reading the default format fails
  std::optional<std::string> build_error = std::nullopt;   // building a stream fails
  std::optional<std::string> start_error = std::nullopt;   // starting a stream fails
};

class FakeAudioBackend final : public AudioBackend {
 public:
  // --- Scripting (test thread) ---

  void add_device(FakeDevice device) {
    std::lock_guard lock(state_->mutex);
    state_->devices.push_back(std::move(device));
    notify_locked(DeviceEvent::Changed);
  }

  // Removes every device listed under `name`; running streams on it report an error.
  void remove_device(const std::string& name) {
    std::lock_guard lock(state_->mutex);
    auto& devices = state_->devices;
    devices.erase(std::remove_if(devices.begin(), devices.end(),
                                 [&](const FakeDevice& d) { return d.name == name; }),
                  devices.end());
    for (StreamRecord* stream : state_->streams) {
      if (stream->device == name && stream->running) {
        stream->running = false;
        stream->on_error("device removed");
      }
    }
    notify_locked(DeviceEvent::Changed);
  }

  // The default input device by name (none: no default). Notifies DefaultChanged.
  void set_default(std::optional<std::string> name) {
    std::lock_guard lock(state_->mutex);
    state_->default_name = std::move(name);
    notify_locked(DeviceEvent::DefaultChanged);
  }

  // While set, listing the devices fails with this text.
  void fail_listing(std::optional<std::string> error) {
    std::lock_guard lock(state_->mutex);
    state_->listing_error = std::move(error);
  }

  // While set, subscribing fails with this text.
  void fail_subscribe(std::optional<std::string> error) {
    std::lock_guard lock(state_->mutex);
    state_->subscribe_error = std::move(error);
  }

  // Every running stream reports `error` and gets no more samples.
  void fail_streams(const std::string& error) {
    std::lock_guard lock(state_->mutex);
    for (StreamRecord* stream : state_->streams) {
      if (!stream->running) continue;
      stream->running = false;
      stream->on_error(error);
    }
  }

  // Delivers one buffer of interleaved samples, in whatever type the stream's format uses
  // (float, double, int16_t, int32_t, uint16_t), to every running stream. Returns how many
  // streams received it.
  template <class Sample>
  std::size_t push(const std::vector<Sample>& samples) {
    return push_raw(samples.data(), samples.size());
  }

  std::size_t push_raw(const void* data, std::size_t samples) {
    std::lock_guard lock(state_->mutex);
    std::size_t delivered = 0;
    for (StreamRecord* stream : state_->streams) {
      if (!stream->running) continue;
      stream->on_samples(data, samples);
      ++delivered;
    }
    return delivered;
  }

  // --- Observation (test thread) ---

  // Devices whose stream is running, in the order the streams were started.
  std::vector<std::string> running_devices() const {
    std::lock_guard lock(state_->mutex);
    std::vector<std::string> names;
    for (const StreamRecord* stream : state_->streams) {
      if (stream->running) names.push_back(stream->device);
    }
    return names;
  }

  // The pace of the running stream on `device` (a new stream is Live); none without one.
  std::optional<StreamPace> pace_of(const std::string& device) const {
    std::lock_guard lock(state_->mutex);
    for (const StreamRecord* stream : state_->streams) {
      if (stream->running && stream->device == device) return stream->pace;
    }
    return std::nullopt;
  }

  // Streams built so far (open or since dropped).
  std::size_t streams_built() const {
    std::lock_guard lock(state_->mutex);
    return state_->built;
  }

  // How many times the devices were listed.
  std::size_t listings() const {
    std::lock_guard lock(state_->mutex);
    return state_->listed;
  }

  std::size_t subscribers() const {
    std::lock_guard lock(state_->mutex);
    return state_->subscribers.size();
  }

  // --- AudioBackend ---

  Result<std::vector<std::optional<std::string>>> input_device_names() override {
    std::lock_guard lock(state_->mutex);
    ++state_->listed;
    if (state_->listing_error) return fail(*state_->listing_error);
    std::vector<std::optional<std::string>> names;
    for (const FakeDevice& device : state_->devices) names.push_back(device.name);
    return names;
  }

  std::optional<std::string> default_input_name() override {
    std::lock_guard lock(state_->mutex);
    if (!state_->default_name) return std::nullopt;
    // Like the real libraries: a default that is not (or no longer) a readable device has
    // no name.
    const FakeDevice* device = find_locked(*state_->default_name);
    return device ? device->name : std::nullopt;
  }

  Result<InputFormat> default_input_format(const std::string& device_name) override {
    std::lock_guard lock(state_->mutex);
    const FakeDevice* device = find_locked(device_name);
    if (!device) return fail("no such device");
    if (device->format_error) return fail(*device->format_error);
    return device->format;
  }

  Result<std::unique_ptr<AudioStream>> build_input_stream(const std::string& device_name,
                                                          const InputFormat&,
                                                          SampleCallback on_samples,
                                                          StreamErrorCallback on_error) override {
    std::lock_guard lock(state_->mutex);
    const FakeDevice* device = find_locked(device_name);
    if (!device) return fail("no such device");
    if (device->build_error) return fail(*device->build_error);
    ++state_->built;
    auto stream =
        std::make_unique<Stream>(state_, device_name, std::move(on_samples), std::move(on_error));
    return std::unique_ptr<AudioStream>(std::move(stream));
  }

  Result<std::unique_ptr<DeviceSubscription>> subscribe(DeviceEventCallback on_event) override {
    std::lock_guard lock(state_->mutex);
    if (state_->subscribe_error) return fail(*state_->subscribe_error);
    return std::unique_ptr<DeviceSubscription>(
        std::make_unique<Subscription>(state_, std::move(on_event)));
  }

 private:
  struct StreamRecord {
    std::string device;
    SampleCallback on_samples;
    StreamErrorCallback on_error;
    bool running = false;
    StreamPace pace = StreamPace::Live;
  };

  struct State {
    mutable std::mutex mutex;
    std::vector<FakeDevice> devices;
    std::optional<std::string> default_name;
    std::optional<std::string> listing_error;
    std::optional<std::string> subscribe_error;
    std::list<StreamRecord*> streams;
    std::list<const DeviceEventCallback*> subscribers;
    std::size_t built = 0;
    std::size_t listed = 0;
  };

  class Stream final : public AudioStream {
   public:
    Stream(std::shared_ptr<State> state, std::string device, SampleCallback on_samples,
           StreamErrorCallback on_error)
        : state_(std::move(state)),
          record_{std::move(device), std::move(on_samples), std::move(on_error)} {
      state_->streams.push_back(&record_);  // the caller holds the lock
    }
    ~Stream() override {
      std::lock_guard lock(state_->mutex);
      state_->streams.remove(&record_);
    }
    Status start() override {
      std::lock_guard lock(state_->mutex);
      const auto device =
          std::find_if(state_->devices.begin(), state_->devices.end(),
                       [&](const FakeDevice& d) { return d.name == record_.device; });
      if (device == state_->devices.end()) return fail("device removed");
      if (device->start_error) return fail(*device->start_error);
      record_.running = true;
      return {};
    }
    void set_pace(StreamPace pace) override {
      std::lock_guard lock(state_->mutex);
      record_.pace = pace;
    }

   private:
    std::shared_ptr<State> state_;
    StreamRecord record_;
  };

  class Subscription final : public DeviceSubscription {
   public:
    Subscription(std::shared_ptr<State> state, DeviceEventCallback on_event)
        : state_(std::move(state)), on_event_(std::move(on_event)) {
      state_->subscribers.push_back(&on_event_);  // the caller holds the lock
    }
    ~Subscription() override {
      std::lock_guard lock(state_->mutex);
      state_->subscribers.remove(&on_event_);
    }

   private:
    std::shared_ptr<State> state_;
    DeviceEventCallback on_event_;
  };

  const FakeDevice* find_locked(const std::string& name) const {
    for (const FakeDevice& device : state_->devices) {
      if (device.name == name) return &device;
    }
    return nullptr;
  }

  void notify_locked(DeviceEvent event) {
    for (const DeviceEventCallback* subscriber : state_->subscribers) (*subscriber)(event);
  }

  // Shared with the streams and subscriptions, which may outlive the backend in a test.
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace wisp::test
