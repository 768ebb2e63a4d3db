// The Linux audio backend on libpulse (also served by PipeWire's pulse server). Microphones are
// the server's sources without the outputs' monitors, named by their descriptions; the default
// is the server's default source.
#include <fmt/format.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/connection_pulse.h"
#include "audio/record_stream_pulse.h"
#include "audio/stream_format_pulse.h"
#include "audio/system_audio_backend.h"

namespace wisp {

namespace {

using pulse::Connection;
using pulse::ConnectionLock;
using pulse::SourceInfo;

// The first source listed under `description`, as names are shown and chosen by it.
Result<SourceInfo> find_source(Connection& connection, const std::string& description) {
  Result<std::vector<SourceInfo>> sources = connection.sources();
  if (!sources) return fail(sources.error());
  for (SourceInfo& source : *sources) {
    if (source.description == description) return std::move(source);
  }
  return fail(fmt::format("PulseAudio has no source named \"{}\"", description));
}

class Subscription final : public DeviceSubscription {
 public:
  Subscription(std::shared_ptr<Connection> connection, std::uint64_t id)
      : connection_(std::move(connection)), id_(id) {}
  ~Subscription() override {
    ConnectionLock lock(*connection_);
    connection_->remove_subscriber(id_);
  }

 private:
  std::shared_ptr<Connection> connection_;
  std::uint64_t id_;
};

class PulseBackend final : public AudioBackend {
 public:
  PulseBackend() : connection_(Connection::create()) {}

  Result<std::vector<std::optional<std::string>>> input_device_names() override {
    ConnectionLock lock(*connection_);
    Result<std::vector<SourceInfo>> sources = connection_->sources();
    if (!sources) return fail(sources.error());
    std::vector<std::optional<std::string>> names;
    names.reserve(sources->size());
    for (const SourceInfo& source : *sources) names.push_back(source.description);
    return names;
  }

  std::optional<std::string> default_input_name() override {
    ConnectionLock lock(*connection_);
    Result<std::optional<std::string>> default_name = connection_->default_source_name();
    if (!default_name || !*default_name) return std::nullopt;
    Result<std::vector<SourceInfo>> sources = connection_->sources();
    if (!sources) return std::nullopt;
    // A monitor as the default is not listed, so there is no default microphone then.
    for (const SourceInfo& source : *sources) {
      if (source.name == **default_name) return source.description;
    }
    return std::nullopt;
  }

  Result<InputFormat> default_input_format(const std::string& device_name) override {
    ConnectionLock lock(*connection_);
    Result<SourceInfo> source = find_source(*connection_, device_name);
    if (!source) return fail(source.error());
    return pulse::input_format_of(source->native_format);
  }

  Result<std::unique_ptr<AudioStream>> build_input_stream(const std::string& device_name,
                                                          const InputFormat& format,
                                                          SampleCallback on_samples,
                                                          StreamErrorCallback on_error) override {
    ConnectionLock lock(*connection_);
    Result<SourceInfo> source = find_source(*connection_, device_name);
    if (!source) return fail(source.error());
    return pulse::RecordStream::open(connection_, *source, format, std::move(on_samples),
                                     std::move(on_error));
  }

  // Succeeds even while the server is away: the subscription holds across reconnections, so
  // a program started before the sound server still hears about devices once it is up.
  Result<std::unique_ptr<DeviceSubscription>> subscribe(DeviceEventCallback on_event) override {
    ConnectionLock lock(*connection_);
    (void)connection_->connect();  // may fail while the server is away, as said above
    const std::uint64_t id = connection_->add_subscriber(std::move(on_event));
    return std::unique_ptr<DeviceSubscription>(std::make_unique<Subscription>(connection_, id));
  }

 private:
  std::shared_ptr<Connection> connection_;
};

}  // namespace

std::unique_ptr<AudioBackend> make_system_audio_backend() {
  return std::make_unique<PulseBackend>();
}

}  // namespace wisp
