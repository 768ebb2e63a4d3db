// Presses and releases keys on the Xvfb keyboard device, as a person at the keyboard would:
// the events arrive from that device, not from the XTEST device that programs use (and that
// the keyboard listener ignores).
//
//   wisp_physical_keys press|release KEYSYM...   e.g. press Control_L Super_L
#include <cstdio>
#include <cstring>
#include <string>

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XTest.h>

int main(int argc, char** argv) {
  if (argc < 3 || (std::strcmp(argv[1], "press") != 0 && std::strcmp(argv[1], "release") != 0)) {
    std::fprintf(stderr, "usage: wisp_physical_keys press|release KEYSYM...\n");
    return 2;
  }
  const bool press = std::strcmp(argv[1], "press") == 0;
  Display* display = XOpenDisplay(nullptr);
  if (!display) {
    std::fprintf(stderr, "no X display\n");
    return 1;
  }
  int count = 0;
  XDeviceInfo* devices = XListInputDevices(display, &count);
  XDevice* keyboard = nullptr;
  for (int i = 0; i < count && !keyboard; ++i) {
    if (devices[i].use == IsXExtensionKeyboard && std::string(devices[i].name) == "Xvfb keyboard") {
      keyboard = XOpenDevice(display, devices[i].id);
    }
  }
  if (devices) XFreeDeviceList(devices);
  if (!keyboard) {
    std::fprintf(stderr, "no Xvfb keyboard device\n");
    return 1;
  }
  for (int k = 2; k < argc; ++k) {
    const KeySym keysym = XStringToKeysym(argv[k]);
    const KeyCode code = keysym == NoSymbol ? 0 : XKeysymToKeycode(display, keysym);
    if (code == 0) {
      std::fprintf(stderr, "unknown key %s\n", argv[k]);
      return 1;
    }
    XTestFakeDeviceKeyEvent(display, keyboard, code, press ? True : False, nullptr, 0, CurrentTime);
    XSync(display, False);
  }
  XCloseDevice(display, keyboard);
  XCloseDisplay(display);
  return 0;
}
