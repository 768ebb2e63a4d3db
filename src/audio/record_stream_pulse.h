// A PulseAudio record stream on one source, as an AudioStream. It is connected (corked) when
// built, so that a source that cannot record fails at once, and uncorked by start(). It never
// follows another source: when its source goes away or the server dies it fails, and the error
// callback hears the library's text once. It starts with small fragments (StreamPace::Live);
// set_pace changes the fragment size in place, without a flush.
#pragma once

#include <pulse/pulseaudio.h>

#include <cstddef>
#include <memory>
#include <string>

#include "audio/audio_backend.h"
#include "audio/connection_pulse.h"
#include "base/result.h"

namespace wisp::pulse {

class RecordStream final : public AudioStream {
 public:
  // Under the connection's lock, with the connection ready.
  static Result<std::unique_ptr<AudioStream>> open(std::shared_ptr<Connection> connection,
                                                   const SourceInfo& source,
                                                   const InputFormat& format,
                                                   SampleCallback on_samples,
                                                   StreamErrorCallback on_error);
  ~RecordStream() override;
  Status start() override;
  void set_pace(StreamPace pace) override;

 private:
  RecordStream() = default;
  void close();
  std::string stream_error_text() const;

  static void on_state(pa_stream* stream, void* self);
  static void on_read(pa_stream* stream, std::size_t bytes, void* self);

  std::shared_ptr<Connection> connection_;
  pa_stream* stream_ = nullptr;
  std::size_t sample_bytes_ = 1;
  pa_sample_spec format_{};
  StreamPace pace_ = StreamPace::Live;
  SampleCallback on_samples_;
  StreamErrorCallback on_error_;
  // Errors go to the callback only once the stream is handed out, and only once.
  bool reporting_errors_ = false;
  bool error_reported_ = false;
};

}  // namespace wisp::pulse
