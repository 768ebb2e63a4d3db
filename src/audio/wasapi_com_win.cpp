// COM set-up and error texts for the WASAPI backend.
#include <string>

#include "audio/wasapi_win.h"
#include "base/win32_text.h"

namespace wisp {

ComScope::ComScope() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}

ComScope::~ComScope() {
  // Only a successful CoInitializeEx (S_OK or S_FALSE) is balanced by CoUninitialize.
  if (SUCCEEDED(result_)) CoUninitialize();
}

bool ComScope::ok() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

MtaUsage::MtaUsage() {
  // On failure the backend still works while some thread of ours is inside COM.
  if (FAILED(CoIncrementMTAUsage(&cookie_))) cookie_ = nullptr;
}

MtaUsage::~MtaUsage() {
  if (cookie_ != nullptr) CoDecrementMTAUsage(cookie_);
}

std::string hresult_text(HRESULT result) {
  // FormatMessageW knows none of the audio client's own codes.
  switch (result) {
    case AUDCLNT_E_DEVICE_INVALIDATED:
      return "The audio device was unplugged, disabled or reconfigured.";
    case AUDCLNT_E_DEVICE_IN_USE:
      return "The audio device is in exclusive use by another program.";
    case AUDCLNT_E_UNSUPPORTED_FORMAT:
      return "The audio device does not support the requested format.";
    case AUDCLNT_E_SERVICE_NOT_RUNNING:
      return "The Windows Audio service is not running.";
    case AUDCLNT_E_ENDPOINT_CREATE_FAILED:
      return "The audio endpoint could not be created.";
    case AUDCLNT_E_RESOURCES_INVALIDATED:
      return "The audio resources were invalidated.";
    case AUDCLNT_E_CPUUSAGE_EXCEEDED:
      return "The audio engine exceeded its processor time.";
    case AUDCLNT_E_BUFFER_ERROR:
      return "The audio buffer could not be read.";
    default:
      return system_error_text(static_cast<unsigned long>(result));
  }
}

Result<ComRef<IMMDeviceEnumerator>> create_device_enumerator() {
  ComRef<IMMDeviceEnumerator> enumerator;
  const HRESULT created = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                           IID_PPV_ARGS(enumerator.put()));
  if (FAILED(created)) return fail(hresult_text(created));
  return enumerator;
}

}  // namespace wisp
