#include "x11_test_desktop.h"

#include <poll.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <X11/extensions/XTest.h>

namespace wisp::test {

TestDesktop::TestDesktop() {
  display_ = XOpenDisplay(nullptr);
  if (display_ == nullptr) throw std::runtime_error("no test display");
  window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 300, 100, 0, 0, 0);
  XSelectInput(display_, window_, KeyPressMask | KeyReleaseMask | StructureNotifyMask);
  XMapRaised(display_, window_);
  for (;;) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == MapNotify) break;
  }
  XSetInputFocus(display_, window_, RevertToParent, CurrentTime);

  int count = 0;
  XDeviceInfo* devices = XListInputDevices(display_, &count);
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(devices[i].name, "Xvfb keyboard") == 0) {
      keyboard_ = XOpenDevice(display_, devices[i].id);
    }
  }
  if (devices != nullptr) XFreeDeviceList(devices);
  if (keyboard_ == nullptr) throw std::runtime_error("no Xvfb keyboard device");
  XSync(display_, False);
}

TestDesktop::~TestDesktop() {
  XCloseDevice(display_, keyboard_);
  XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
}

KeyCode TestDesktop::keycode(KeySym keysym) const { return XKeysymToKeycode(display_, keysym); }

void TestDesktop::press(KeySym keysym) {
  XTestFakeDeviceKeyEvent(display_, keyboard_, keycode(keysym), True, nullptr, 0, CurrentTime);
  XSync(display_, False);
}

void TestDesktop::release(KeySym keysym) {
  XTestFakeDeviceKeyEvent(display_, keyboard_, keycode(keysym), False, nullptr, 0, CurrentTime);
  XSync(display_, False);
}

void TestDesktop::inject(KeySym keysym, bool press) {
  XTestFakeKeyEvent(display_, keycode(keysym), press ? True : False, CurrentTime);
  XSync(display_, False);
}

void TestDesktop::pump_once(std::chrono::milliseconds limit) {
  if (XPending(display_) == 0) {
    pollfd fd{ConnectionNumber(display_), POLLIN, 0};
    ::poll(&fd, 1, static_cast<int>(limit.count()));
  }
  while (XPending(display_) > 0) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == KeyPress || event.type == KeyRelease) {
      keys_.push_back({event.type == KeyPress, XLookupKeysym(&event.xkey, 0)});
    }
  }
}

bool TestDesktop::window_receives(ReceivedKey key) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::find(keys_.begin(), keys_.end(), key) == keys_.end()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pump_once(std::chrono::milliseconds(100));
  }
  return true;
}

bool TestDesktop::window_got_press_of(KeySym keysym) const {
  return std::find(keys_.begin(), keys_.end(), ReceivedKey{true, keysym}) != keys_.end();
}

StatusCollector::StatusCollector(ListenerStatusSlot& slot) {
  slot.set_sink([this](const ListenerStatus& status) {
    {
      std::lock_guard lock(mutex_);
      statuses_.push_back(status);
    }
    arrived_.notify_all();
  });
}

std::optional<ListenerStatus> StatusCollector::wait_for(
    const std::function<bool(const ListenerStatus&)>& accept) {
  std::unique_lock lock(mutex_);
  std::optional<ListenerStatus> found;
  arrived_.wait_for(lock, kPatience, [&] {
    for (const auto& status : statuses_) {
      if (accept(status)) {
        found = status;
        return true;
      }
    }
    return false;
  });
  return found;
}

}  // namespace wisp::test
