// A shared-mode WASAPI capture stream. The audio engine signals an event every period when
// packets are waiting; our capture thread drains them into the sample callback until the
// stream is destroyed or the device fails. At the Idle pace the thread does not wait for that
// event: it sleeps a tenth of a second and drains the engine's buffer, which holds a whole
// second, in one go. A change of pace wakes it to drain at once, so that what the engine holds
// at a change to Live comes first and in order.
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "audio/wasapi_win.h"
#include "base/system_calls_win.h"
#include "base/thread_name.h"
#include "base/win32_text.h"

namespace wisp {
namespace {

// The engine's buffer: the Live pace reads it every period (the event), the Idle pace every
// kIdleDrain; it is large enough that a busy moment on our thread at either pace loses no
// packet.
constexpr REFERENCE_TIME kBufferDuration = 1000 * 10'000;  // 1 s in 100 ns units
constexpr std::chrono::milliseconds kIdleDrain{100};
// A device that went away stops signalling; only a call on the client tells us so.
constexpr std::chrono::milliseconds kSilentWake{100};

Result<UniqueHandle> create_event(bool manual_reset) {
  UniqueHandle event(CreateEventW(nullptr, manual_reset ? TRUE : FALSE, FALSE, nullptr));
  if (!event) return os_error(GetLastError());
  return event;
}

// Everything an opened client needs to run.
struct StreamParts {
  std::shared_ptr<const MtaUsage> mta;  // first member: released last
  ComRef<IAudioClient> client;
  ComRef<IAudioCaptureClient> capture;
  UniqueHandle data_ready;  // auto-reset, signalled by the engine
  UniqueHandle stop;        // manual-reset, signalled by the destructor
  UniqueHandle pace;        // auto-reset, signalled when the pace changes
  std::size_t frame_bytes = 0;
  std::size_t channels = 0;
};

class WasapiStream final : public AudioStream {
 public:
  WasapiStream(StreamParts parts, SampleCallback on_samples, StreamErrorCallback on_error)
      : parts_(std::move(parts)),
        on_samples_(std::move(on_samples)),
        on_error_(std::move(on_error)) {}

  ~WasapiStream() override {
    ComScope com;
    SetEvent(parts_.stop.get());
    // After the join no callback can run: both are only called from the capture thread.
    if (thread_.joinable()) thread_.join();
    if (started_) parts_.client->Stop();
    // Released here, inside the scope, rather than after it with the members.
    parts_.capture.reset();
    parts_.client.reset();
  }

  Status start() override {
    if (started_) return {};
    ComScope com;
    const HRESULT started = parts_.client->Start();
    if (FAILED(started)) return fail(hresult_text(started));
    started_ = true;
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& error) {
      return fail(error.what());
    }
    return {};
  }

  void set_pace(StreamPace pace) override {
    if (live_.exchange(pace == StreamPace::Live) != (pace == StreamPace::Live)) {
      SetEvent(parts_.pace.get());
    }
  }

 private:
  void run() {
    set_current_thread_name("wisp-wasapi");
    ComScope com;
    // The data event last: the Idle pace waits for the first two only.
    const HANDLE waits[] = {parts_.stop.get(), parts_.pace.get(), parts_.data_ready.get()};
    for (;;) {
      const bool live = live_.load();
      const DWORD woke = WaitForMultipleObjects(
          live ? 3 : 2, waits, FALSE,
          static_cast<DWORD>(live ? kSilentWake.count() : kIdleDrain.count()));
      if (woke == WAIT_OBJECT_0) return;
      if (woke == WAIT_FAILED) {
        on_error_(system_error_text(GetLastError()));
        return;
      }
      // Drained on a timeout too, which is how a vanished device shows up. A callback that
      // throws (out of memory) ends the stream as a failure rather than the program.
      HRESULT drained = E_UNEXPECTED;
      try {
        drained = drain();
      } catch (const std::exception& error) {
        on_error_(error.what());
        return;
      }
      if (FAILED(drained)) {
        on_error_(hresult_text(drained));
        return;
      }
    }
  }

  // Hands every waiting packet to the sample callback.
  HRESULT drain() {
    for (;;) {
      UINT32 frames = 0;
      HRESULT result = parts_.capture->GetNextPacketSize(&frames);
      if (FAILED(result) || frames == 0) return result;
      BYTE* data = nullptr;
      DWORD flags = 0;
      result = parts_.capture->GetBuffer(&data, &frames, &flags, nullptr, nullptr);
      if (result == AUDCLNT_S_BUFFER_EMPTY) return S_OK;
      if (FAILED(result)) return result;
      deliver(data, frames, flags);
      result = parts_.capture->ReleaseBuffer(frames);
      if (FAILED(result)) return result;
    }
  }

  void deliver(const BYTE* data, UINT32 frames, DWORD flags) {
    if (frames == 0) return;
    // A silent packet's bytes are undefined; zero bytes are silence in every format we open.
    if ((flags & AUDCLNT_BUFFERFLAGS_SILENT) != 0 || data == nullptr) {
      silence_.assign(frames * parts_.frame_bytes, std::byte{0});
      data = reinterpret_cast<const BYTE*>(silence_.data());
    }
    on_samples_(data, frames * parts_.channels);
  }

  StreamParts parts_;
  SampleCallback on_samples_;
  StreamErrorCallback on_error_;
  std::vector<std::byte> silence_;
  std::atomic<bool> live_{true};
  bool started_ = false;
  std::thread thread_;
};

bool same_format(const InputFormat& a, const InputFormat& b) {
  return a.sample_rate == b.sample_rate && a.channels == b.channels && a.format == b.format;
}

}  // namespace

Result<std::unique_ptr<AudioStream>> open_wasapi_stream(std::shared_ptr<const MtaUsage> mta,
                                                        IMMDevice* device,
                                                        const InputFormat& format,
                                                        SampleCallback on_samples,
                                                        StreamErrorCallback on_error) {
  if (format.format == SampleFormat::Other) {
    return fail(fmt::format("Unsupported sample format ({}).", format.format_name));
  }
  StreamParts parts;
  parts.mta = std::move(mta);
  HRESULT result =
      device->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, parts.client.put_void());
  if (FAILED(result)) return fail(hresult_text(result));

  Result<WaveFormatPtr> mix = mix_format(parts.client.get());
  if (!mix) return fail(mix.error());
  // The stream delivers the mix format; if it moved since the caller read it, the samples
  // would be misread, so the caller must read the format again.
  const InputFormat actual = input_format_of(**mix);
  if (!same_format(actual, format)) {
    return fail(fmt::format("The device's format changed to {} Hz, {} channels, {}.",
                            actual.sample_rate, actual.channels, actual.format_name));
  }

  result = parts.client->Initialize(AUDCLNT_SHAREMODE_SHARED, AUDCLNT_STREAMFLAGS_EVENTCALLBACK,
                                    kBufferDuration, 0, mix->get(), nullptr);
  if (FAILED(result)) return fail(hresult_text(result));

  Result<UniqueHandle> data_ready = create_event(false);
  if (!data_ready) return fail(data_ready.error());
  Result<UniqueHandle> stop = create_event(true);
  if (!stop) return fail(stop.error());
  Result<UniqueHandle> pace = create_event(false);
  if (!pace) return fail(pace.error());
  parts.data_ready = std::move(*data_ready);
  parts.stop = std::move(*stop);
  parts.pace = std::move(*pace);
  result = parts.client->SetEventHandle(parts.data_ready.get());
  if (FAILED(result)) return fail(hresult_text(result));

  result = parts.client->GetService(__uuidof(IAudioCaptureClient), parts.capture.put_void());
  if (FAILED(result)) return fail(hresult_text(result));

  parts.frame_bytes = (*mix)->nBlockAlign;
  parts.channels = (*mix)->nChannels;
  return std::unique_ptr<AudioStream>(
      std::make_unique<WasapiStream>(std::move(parts), std::move(on_samples), std::move(on_error)));
}

}  // namespace wisp
