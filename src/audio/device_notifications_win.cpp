// Endpoint notifications from the MMDevice API, turned into DeviceEvents. The system calls
// the client on its own threads, so the client only forwards to the callback, which only
// records the event.
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include "audio/wasapi_win.h"

namespace wisp {
namespace {

class NotificationClient final : public IMMNotificationClient {
 public:
  explicit NotificationClient(DeviceEventCallback on_event) : on_event_(std::move(on_event)) {}

  // Stops forwarding. Waits for a notification being forwarded right now, so the callback's
  // owner may go away once this returns.
  void close() {
    std::scoped_lock lock(mutex_);
    on_event_ = nullptr;
  }

  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }

  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, __uuidof(IUnknown)) || IsEqualIID(iid, __uuidof(IMMNotificationClient))) {
      *object = static_cast<IMMNotificationClient*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  HRESULT STDMETHODCALLTYPE OnDeviceStateChanged(LPCWSTR, DWORD) override {
    forward(DeviceEvent::Changed);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE OnDeviceAdded(LPCWSTR) override {
    forward(DeviceEvent::Changed);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE OnDeviceRemoved(LPCWSTR) override {
    forward(DeviceEvent::Changed);
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE OnDefaultDeviceChanged(EDataFlow flow, ERole, LPCWSTR) override {
    // The capture stream follows the default microphone; the microphone list shows which
    // device is the default, so it hears of every default change as a change too.
    if (flow != eRender) forward(DeviceEvent::DefaultChanged);
    forward(DeviceEvent::Changed);
    return S_OK;
  }

  // Properties change all the time (levels, formats); only a new name shows in the list. A
  // rename in the Sound settings writes the device description, from which Windows builds the
  // friendly name; the interface's own name is part of it too.
  HRESULT STDMETHODCALLTYPE OnPropertyValueChanged(LPCWSTR, const PROPERTYKEY key) override {
    // PKEY_Device_DeviceDesc and PKEY_DeviceInterface_FriendlyName.
    constexpr PROPERTYKEY kDescription = {kFriendlyName.fmtid, 2};
    constexpr PROPERTYKEY kInterfaceName = {
        {0x026e516e, 0xb814, 0x414b, {0x83, 0xcd, 0x85, 0x6d, 0x6f, 0xef, 0x48, 0x22}}, 2};
    for (const PROPERTYKEY& name : {kFriendlyName, kDescription, kInterfaceName}) {
      if (IsEqualGUID(key.fmtid, name.fmtid) && key.pid == name.pid) {
        forward(DeviceEvent::Changed);
        break;
      }
    }
    return S_OK;
  }

 private:
  ~NotificationClient() = default;  // only Release deletes

  void forward(DeviceEvent event) {
    std::scoped_lock lock(mutex_);
    if (on_event_) on_event_(event);
  }

  std::atomic<ULONG> references_{1};
  std::mutex mutex_;
  DeviceEventCallback on_event_;
};

class EndpointSubscription final : public DeviceSubscription {
 public:
  EndpointSubscription(std::shared_ptr<const MtaUsage> mta, ComRef<IMMDeviceEnumerator> enumerator,
                       ComRef<NotificationClient> client)
      : mta_(std::move(mta)), enumerator_(std::move(enumerator)), client_(std::move(client)) {}

  ~EndpointSubscription() override {
    ComScope com;
    enumerator_->UnregisterEndpointNotificationCallback(client_.get());
    // A notification already under way when unregistering returned ends before close does.
    client_->close();
    client_.reset();
    enumerator_.reset();
  }

 private:
  std::shared_ptr<const MtaUsage> mta_;  // first member: released last
  ComRef<IMMDeviceEnumerator> enumerator_;
  ComRef<NotificationClient> client_;
};

}  // namespace

Result<std::unique_ptr<DeviceSubscription>> subscribe_device_events(
    std::shared_ptr<const MtaUsage> mta, DeviceEventCallback on_event) {
  ComScope com;
  if (!com.ok()) return fail(hresult_text(com.result()));
  Result<ComRef<IMMDeviceEnumerator>> enumerator = create_device_enumerator();
  if (!enumerator) return fail(enumerator.error());
  // The holder takes over the reference the new object starts with.
  ComRef<NotificationClient> client =
      ComRef<NotificationClient>::adopt(new NotificationClient(std::move(on_event)));
  const HRESULT registered = (*enumerator)->RegisterEndpointNotificationCallback(client.get());
  if (FAILED(registered)) return fail(hresult_text(registered));
  return std::unique_ptr<DeviceSubscription>(std::make_unique<EndpointSubscription>(
      std::move(mta), std::move(*enumerator), std::move(client)));
}

}  // namespace wisp
