// The pieces of the WASAPI backend that its files share: COM set-up, error texts, the
// capture endpoints by friendly name, the mix format, the stream and the device
// notifications. Private to src/audio/*_win.cpp.
#pragma once

#include <windows.h>
// COM interfaces of the MMDevice API and WASAPI; they need the types windows.h declares.
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <mmreg.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "audio/audio_backend.h"
#include "base/result.h"

namespace wisp {

// PKEY_Device_FriendlyName, the name a microphone is listed by. Spelled out here because the
// SDK's definition needs INITGUID in exactly one file or a link library, and this constant never
// changes.
inline constexpr PROPERTYKEY kFriendlyName = {
    {0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};

// One counted reference to a COM object. Ours rather than WRL's ComPtr, whose overloaded
// address-of operator releases the object when generic code (Result's operator->) takes the
// holder's address, and whose Attach differs between toolchains.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  ComRef(const ComRef& other) : object_(other.object_) {
    if (object_ != nullptr) object_->AddRef();
  }
  ComRef(ComRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComRef& operator=(ComRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ComRef() { reset(); }

  // Takes over a reference the caller owns, such as a new object's first one.
  static ComRef adopt(T* object) {
    ComRef held;
    held.object_ = object;
    return held;
  }

  void reset() {
    if (object_ != nullptr) std::exchange(object_, nullptr)->Release();
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  // The slot an API fills with a new reference; whatever was held is released first.
  T** put() {
    reset();
    return &object_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }

 private:
  T* object_ = nullptr;
};

// COM for the calling thread, in the multithreaded apartment, for the scope's life. A thread
// that already entered a single-threaded apartment keeps it: COM is usable there too, and the
// scope then leaves the thread as it found it.
class ComScope {
 public:
  ComScope();
  ~ComScope();
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

  bool ok() const;
  HRESULT result() const { return result_; }

 private:
  HRESULT result_;
};

// Keeps the process's multithreaded apartment alive. Without it, the last thread leaving COM
// would tear the apartment down, and with it the audio objects a stream or a subscription still
// holds. Every object of the backend shares one.
class MtaUsage {
 public:
  MtaUsage();
  ~MtaUsage();
  MtaUsage(const MtaUsage&) = delete;
  MtaUsage& operator=(const MtaUsage&) = delete;

 private:
  CO_MTA_USAGE_COOKIE cookie_ = nullptr;
};

// The system's sentence for an HRESULT; the audio errors, which have no system text, get ours.
std::string hresult_text(HRESULT result);

Result<ComRef<IMMDeviceEnumerator>> create_device_enumerator();

// The endpoint's friendly name ("Microphone (USB Audio Device)"); none when unreadable.
std::optional<std::string> friendly_name(IMMDevice* device);

// The first active capture endpoint whose friendly name is exactly `name`.
Result<ComRef<IMMDevice>> find_capture_device(IMMDeviceEnumerator* enumerator,
                                              const std::string& name);

// Frees what COM allocated for us (the mix format).
struct CoTaskMemDelete {
  void operator()(void* memory) const { CoTaskMemFree(memory); }
};
using WaveFormatPtr = std::unique_ptr<WAVEFORMATEX, CoTaskMemDelete>;

// The shared-mode mix format: the format every stream of the device delivers.
Result<WaveFormatPtr> mix_format(IAudioClient* client);

// The mix format as the capture stream sees it: rate, channels, sample format and its name.
InputFormat input_format_of(const WAVEFORMATEX& format);

// A shared-mode, event-driven capture stream on `device` in its mix format, which must be
// `format`; not yet started.
Result<std::unique_ptr<AudioStream>> open_wasapi_stream(std::shared_ptr<const MtaUsage> mta,
                                                        IMMDevice* device,
                                                        const InputFormat& format,
                                                        SampleCallback on_samples,
                                                        StreamErrorCallback on_error);

// Endpoint notifications delivered to `on_event` until the subscription is destroyed.
Result<std::unique_ptr<DeviceSubscription>> subscribe_device_events(
    std::shared_ptr<const MtaUsage> mta, DeviceEventCallback on_event);

}  // namespace wisp
