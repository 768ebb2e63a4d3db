#include "audio/record_stream_pulse.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <utility>

#include "audio/stream_format_pulse.h"

namespace wisp::pulse {

namespace {

constexpr const char* kStreamName = "Wisp";
// The fragment size is what the server batches a record stream's data by (and, on a sound card,
// how often it reads the card): without one it sends fragments of about two seconds. Small
// fragments keep a live stream close to real time. An idle one wakes four times a second, each
// batch costing about ten system calls; a take armed on an idle stream starts with what the
// server held back (about one and a half fragments) on top of the ring's second of pre-roll, so
// larger fragments would reach further back before the press.
constexpr pa_usec_t kLiveFragmentUsec = 10'000;
constexpr pa_usec_t kIdleFragmentUsec = 250'000;

pa_buffer_attr buffer_attributes(StreamPace pace, const pa_sample_spec& format) {
  pa_buffer_attr attributes;
  // The server's own limit, the same at every change, so that a change never shortens the
  // queue and drops what it holds.
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  attributes.tlength = static_cast<std::uint32_t>(-1);
  attributes.prebuf = static_cast<std::uint32_t>(-1);
  attributes.minreq = static_cast<std::uint32_t>(-1);
  const pa_usec_t fragment = pace == StreamPace::Live ? kLiveFragmentUsec : kIdleFragmentUsec;
  attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(fragment, &format));
  return attributes;
}

bool is_ended(pa_stream_state_t state) { return !PA_STREAM_IS_GOOD(state); }

struct Cork {
  Connection* connection = nullptr;
  bool finished = false;
  bool succeeded = false;
};

void on_cork(pa_stream*, int success, void* userdata) {
  auto* cork = static_cast<Cork*>(userdata);
  cork->succeeded = success != 0;
  cork->finished = true;
  cork->connection->signal();
}

}  // namespace

Result<std::unique_ptr<AudioStream>> RecordStream::open(std::shared_ptr<Connection> connection,
                                                        const SourceInfo& source,
                                                        const InputFormat& format,
                                                        SampleCallback on_samples,
                                                        StreamErrorCallback on_error) {
  const std::optional<pa_sample_spec> pulse_format = pulse_format_of(format);
  if (!pulse_format) return fail(fmt::format("unsupported sample format ({})", format.format_name));
  // The source's own channel map when the layouts agree, so the server does not remix.
  pa_channel_map map = source.channel_map;
  if (map.channels != pulse_format->channels || !pa_channel_map_valid(&map))
    pa_channel_map_init_extend(&map, pulse_format->channels, PA_CHANNEL_MAP_DEFAULT);

  std::unique_ptr<RecordStream> self(new RecordStream());
  self->connection_ = std::move(connection);
  self->sample_bytes_ = pa_sample_size(&*pulse_format);
  self->on_samples_ = std::move(on_samples);
  self->on_error_ = std::move(on_error);
  Connection& link = *self->connection_;
  // The half-built stream is closed here, under the caller's lock, not by the destructor.
  auto failed = [&self](std::string message) {
    self->close();
    return fail(std::move(message));
  };
  self->stream_ = pa_stream_new(link.context(), kStreamName, &*pulse_format, &map);
  if (self->stream_ == nullptr) return failed("PulseAudio: " + link.error_text());
  pa_stream_set_state_callback(self->stream_, &RecordStream::on_state, self.get());
  pa_stream_set_read_callback(self->stream_, &RecordStream::on_read, self.get());

  self->format_ = *pulse_format;
  const pa_buffer_attr attributes = buffer_attributes(StreamPace::Live, *pulse_format);
  const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY |
                                                    PA_STREAM_START_CORKED);
  if (pa_stream_connect_record(self->stream_, source.name.c_str(), &attributes, flags) < 0)
    return failed("PulseAudio: " + link.error_text());
  pa_stream* stream = self->stream_;
  const bool settled = link.wait([stream] {
    const pa_stream_state_t state = pa_stream_get_state(stream);
    return state == PA_STREAM_READY || is_ended(state);
  });
  if (!settled) return failed(timeout_text());
  if (pa_stream_get_state(stream) != PA_STREAM_READY)
    return failed("PulseAudio: " + link.error_text());
  self->reporting_errors_ = true;
  return std::unique_ptr<AudioStream>(std::move(self));
}

RecordStream::~RecordStream() {
  if (stream_ == nullptr) return;
  ConnectionLock lock(*connection_);
  close();
}

// With the loop locked: after this no callback of the stream can run.
void RecordStream::close() {
  if (stream_ == nullptr) return;
  pa_stream_set_state_callback(stream_, nullptr, nullptr);
  pa_stream_set_read_callback(stream_, nullptr, nullptr);
  if (!is_ended(pa_stream_get_state(stream_))) pa_stream_disconnect(stream_);
  pa_stream_unref(stream_);
  stream_ = nullptr;
}

Status RecordStream::start() {
  ConnectionLock lock(*connection_);
  if (is_ended(pa_stream_get_state(stream_))) return fail(stream_error_text());
  Cork cork;
  cork.connection = connection_.get();
  Status status = connection_->run(pa_stream_cork(stream_, 0, &on_cork, &cork), cork.finished);
  if (!status) return status;
  if (!cork.succeeded) return fail(stream_error_text());
  return {};
}

// New attributes apply to the stream in place: the queues on both sides keep what they hold (a
// flush or a reconnection would drop it), and a source that batches by latency is woken to
// deliver at the new one, so what it still holds at a change to Live comes first. Nobody waits
// for the reply; a stream that fails meanwhile reports it through its state.
void RecordStream::set_pace(StreamPace pace) {
  ConnectionLock lock(*connection_);
  if (pace == pace_ || is_ended(pa_stream_get_state(stream_))) return;
  const pa_buffer_attr attributes = buffer_attributes(pace, format_);
  pa_operation* operation = pa_stream_set_buffer_attr(stream_, &attributes, nullptr, nullptr);
  if (operation == nullptr) return;
  pa_operation_unref(operation);
  pace_ = pace;
}

std::string RecordStream::stream_error_text() const {
  return std::string("PulseAudio: ") +
         pa_strerror(pa_context_errno(pa_stream_get_context(stream_)));
}

// On the loop's thread, with the loop locked.
void RecordStream::on_state(pa_stream* stream, void* self_pointer) {
  auto* self = static_cast<RecordStream*>(self_pointer);
  if (is_ended(pa_stream_get_state(stream)) && self->reporting_errors_ && !self->error_reported_) {
    self->error_reported_ = true;
    // A source that went away reports "Entity killed"; a dead server "Connection terminated".
    self->on_error_(pa_strerror(pa_context_errno(pa_stream_get_context(stream))));
  }
  self->connection_->signal();
}

// `readable` is all the stream holds at the call: reading just that, without asking again,
// spares the library's per-call checks (a system call each), which an idle stream pays on every
// batch.
void RecordStream::on_read(pa_stream* stream, std::size_t readable, void* self_pointer) {
  auto* self = static_cast<RecordStream*>(self_pointer);
  while (readable > 0) {
    const void* data = nullptr;
    std::size_t bytes = 0;
    if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
    // A hole (no data, but a length) carries no samples and is dropped all the same.
    if (data) self->on_samples_(data, bytes / self->sample_bytes_);
    pa_stream_drop(stream);
    readable -= std::min(bytes, readable);
  }
}

}  // namespace wisp::pulse
