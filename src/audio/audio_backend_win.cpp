// The audio backend on Windows: capture endpoints from the MMDevice API, streams from WASAPI
// in shared mode. Every call enters COM for its own duration, so any thread may call in.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "audio/system_audio_backend.h"
#include "audio/wasapi_win.h"

namespace wisp {
namespace {

// Holds only the shared MtaUsage, a share of which goes to each stream and subscription it makes.
class WasapiBackend final : public AudioBackend {
 public:
  WasapiBackend() : mta_(std::make_shared<const MtaUsage>()) {}

  Result<std::vector<std::optional<std::string>>> input_device_names() override {
    ComScope com;
    // A failed COM entry fails the whole listing with the HRESULT's text, whereas
    // default_input_name() turns the same failure into no default.
    if (!com.ok()) return fail(hresult_text(com.result()));
    Result<ComRef<IMMDeviceEnumerator>> enumerator = create_device_enumerator();
    if (!enumerator) return fail(enumerator.error());
    ComRef<IMMDeviceCollection> devices;
    const HRESULT listed =
        (*enumerator)->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, devices.put());
    if (FAILED(listed)) return fail(hresult_text(listed));
    UINT count = 0;
    const HRESULT counted = devices->GetCount(&count);
    if (FAILED(counted)) return fail(hresult_text(counted));

    std::vector<std::optional<std::string>> names;
    // The result has exactly `count` entries in the collection's order, since every index adds one
    // entry, named or not.
    names.reserve(count);
    for (UINT index = 0; index < count; ++index) {
      ComRef<IMMDevice> device;
      // A device that vanished between the count and the lookup is listed without a name,
      // like one whose name cannot be read.
      if (FAILED(devices->Item(index, device.put()))) {
        names.emplace_back(std::nullopt);
        continue;
      }
      // Whatever friendly_name gives is stored as is; a none becomes the unreadable-name text only
      // when list_microphones shows it.
      names.push_back(friendly_name(device.get()));
    }
    return names;
  }

  // Every failure here ends as no default rather than an error; list_microphones then marks its
  // first device as the default.
  std::optional<std::string> default_input_name() override {
    ComScope com;
    if (!com.ok()) return std::nullopt;
    Result<ComRef<IMMDeviceEnumerator>> enumerator = create_device_enumerator();
    if (!enumerator) return std::nullopt;
    ComRef<IMMDevice> device;
    // Fails with E_NOTFOUND when there is no capture device at all.
    if (FAILED((*enumerator)->GetDefaultAudioEndpoint(eCapture, eConsole, device.put()))) {
      return std::nullopt;
    }
    return friendly_name(device.get());
  }

  // Reports the format the endpoint's audio client gives through mix_format; the client is
  // activated only to ask for it.
  Result<InputFormat> default_input_format(const std::string& device_name) override {
    ComScope com;
    if (!com.ok()) return fail(hresult_text(com.result()));
    Result<ComRef<IMMDevice>> device = find_device(device_name);
    if (!device) return fail(device.error());
    ComRef<IAudioClient> client;
    const HRESULT activated =
        (*device)->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.put_void());
    if (FAILED(activated)) return fail(hresult_text(activated));
    Result<WaveFormatPtr> format = mix_format(client.get());
    if (!format) return fail(format.error());
    return input_format_of(**format);
  }

  Result<std::unique_ptr<AudioStream>> build_input_stream(const std::string& device_name,
                                                          const InputFormat& format,
                                                          SampleCallback on_samples,
                                                          StreamErrorCallback on_error) override {
    ComScope com;
    if (!com.ok()) return fail(hresult_text(com.result()));
    Result<ComRef<IMMDevice>> device = find_device(device_name);
    if (!device) return fail(device.error());
    // The device is looked up by name again on each call, so one renamed or removed since it was
    // listed fails here with find_capture_device's error.
    return open_wasapi_stream(mta_, device->get(), format, std::move(on_samples),
                              std::move(on_error));
  }

  Result<std::unique_ptr<DeviceSubscription>> subscribe(DeviceEventCallback on_event) override {
    // No ComScope here: subscribe_device_events enters COM itself.
    return subscribe_device_events(mta_, std::move(on_event));
  }

 private:
  // Expects COM already entered, as both callers do first; each call creates a fresh enumerator.
  static Result<ComRef<IMMDevice>> find_device(const std::string& name) {
    Result<ComRef<IMMDeviceEnumerator>> enumerator = create_device_enumerator();
    if (!enumerator) return fail(enumerator.error());
    return find_capture_device(enumerator->get(), name);
  }

  std::shared_ptr<const MtaUsage> mta_;
};

}  // namespace

// The Pulse backend defines the same function, so only one of the two files can be linked into a
// program.
std::unique_ptr<AudioBackend> make_system_audio_backend() {
  return std::make_unique<WasapiBackend>();
}

}  // namespace wisp
