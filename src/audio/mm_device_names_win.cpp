// Capture endpoints by their friendly names, the names Windows shows in its sound settings.
#include <fmt/format.h>

#include <optional>
#include <string>

#include "audio/wasapi_win.h"
#include "base/win32_text.h"

namespace wisp {
namespace {

// Clears the PROPVARIANT the property store filled, on every path.
class PropertyValue {
 public:
  PropertyValue() { PropVariantInit(&value_); }
  ~PropertyValue() { PropVariantClear(&value_); }
  PropertyValue(const PropertyValue&) = delete;
  PropertyValue& operator=(const PropertyValue&) = delete;

  PROPVARIANT* get() { return &value_; }
  const PROPVARIANT& operator*() const { return value_; }

 private:
  PROPVARIANT value_;
};

}  // namespace

std::optional<std::string> friendly_name(IMMDevice* device) {
  ComRef<IPropertyStore> store;
  if (FAILED(device->OpenPropertyStore(STGM_READ, store.put()))) return std::nullopt;
  PropertyValue value;
  if (FAILED(store->GetValue(kFriendlyName, value.get()))) return std::nullopt;
  if ((*value).vt != VT_LPWSTR || (*value).pwszVal == nullptr) return std::nullopt;
  std::string name = wide_to_utf8((*value).pwszVal);
  // An empty name cannot tell devices apart any better than no name.
  if (name.empty()) return std::nullopt;
  return name;
}

Result<ComRef<IMMDevice>> find_capture_device(IMMDeviceEnumerator* enumerator,
                                              const std::string& name) {
  ComRef<IMMDeviceCollection> devices;
  const HRESULT listed =
      enumerator->EnumAudioEndpoints(eCapture, DEVICE_STATE_ACTIVE, devices.put());
  if (FAILED(listed)) return fail(hresult_text(listed));
  UINT count = 0;
  const HRESULT counted = devices->GetCount(&count);
  if (FAILED(counted)) return fail(hresult_text(counted));
  for (UINT index = 0; index < count; ++index) {
    ComRef<IMMDevice> device;
    if (FAILED(devices->Item(index, device.put()))) continue;
    if (friendly_name(device.get()) == name) return device;
  }
  return fail(fmt::format("No active input device is named \"{}\".", name));
}

}  // namespace wisp
