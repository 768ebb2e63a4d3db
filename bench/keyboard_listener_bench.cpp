// Key event to `Down` on the controller's channel. The matcher alone measures what one hook
// call costs; the X11 run measures a "physical" Super press on the Xvfb keyboard (Ctrl already
// held) until the listener's Down is received, and needs a display (scripts/with_xvfb.sh).
#include <algorithm>
#include <thread>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "hotkey/keyboard_listener.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace wisp {
namespace {

using Clock = std::chrono::steady_clock;

// Sorts its own copy of the samples. The median is the middle element, or the upper of the two
// middle ones for an even count. The p99 index is size*99/100, clamped to the last element: 100
// samples give index 99, and 2000 give 1980. With no samples it sets no counters.
void report_percentiles(benchmark::State& state, std::vector<double> micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

double micros_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Drives handle_key_event directly with no OS hook. The first code is pressed before the clock
// starts, so only the second press, its match and the receive of the resulting event fall inside
// the timed span.
void BM_KeyEventToDown_Matcher(benchmark::State& state) {
  ListenerState listener{std::make_shared<Channel<HotkeyEvent>>(),
                         std::make_shared<ListenerControls>(default_hotkey(),
                                                            default_paste_hotkey()),
                         {}};
  std::vector<double> micros;
  for (auto _ : state) {
    handle_key_event(listener, {0xA2, KeyDirection::Down, false});
    const auto start = Clock::now();
    handle_key_event(listener, {0x5B, KeyDirection::Down, false});
    benchmark::DoNotOptimize(listener.events->receive());
    micros.push_back(micros_since(start));
    // Both keys are released in reverse order and the resulting event is received, so the channel
    // is empty again and the next iteration's receive can only get that iteration's own Down.
    handle_key_event(listener, {0x5B, KeyDirection::Up, false});
    handle_key_event(listener, {0xA2, KeyDirection::Up, false});
    (void)listener.events->receive();
  }
  report_percentiles(state, std::move(micros));
}
BENCHMARK(BM_KeyEventToDown_Matcher);

// Fixed at 2000 iterations below, so p99 here is the sample at index 1980 of the sorted list.
void BM_KeyEventToDown_X11(benchmark::State& state) {
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs an X display: run under scripts/with_xvfb.sh");
    return;
  }
  Display* display = XOpenDisplay(nullptr);
  XDevice* keyboard = nullptr;
  int count = 0;
  XDeviceInfo* devices = XListInputDevices(display, &count);
  for (int i = 0; i < count; ++i) {
    // Keys are sent to this device, not to the core keyboard, so the listener sees them as device
    // events; without it the run is skipped.
    if (std::strcmp(devices[i].name, "Xvfb keyboard") == 0) {
      keyboard = XOpenDevice(display, devices[i].id);
    }
  }
  XFreeDeviceList(devices);
  if (keyboard == nullptr) {
    XCloseDisplay(display);
    state.SkipWithError("no Xvfb keyboard device");
    return;
  }
  // CurrentTime stamps the event when the server handles it, and the flush sends it at once
  // instead of leaving it in Xlib's output buffer.
  auto key = [&](KeySym keysym, bool press) {
    XTestFakeDeviceKeyEvent(display, keyboard, XKeysymToKeycode(display, keysym), press, nullptr,
                            0, CurrentTime);
    XFlush(display);
  };

  auto events = std::make_shared<Channel<HotkeyEvent>>();
  auto status = std::make_shared<ListenerStatusSlot>();
  // The loop below polls every 5 ms until the listener reports running, so the first timed press
  // cannot arrive before the hook is in place.
  auto listener = start_keyboard_listener(
      {events, std::make_shared<ListenerControls>(default_hotkey(), default_paste_hotkey()),
       status});
  while (!status->get().running) std::this_thread::sleep_for(std::chrono::milliseconds(5));

  std::vector<double> micros;
  for (auto _ : state) {
    key(XK_Control_L, true);
    // XSync waits until the server has processed the held modifier, so its delivery is not counted
    // in the timed span.
    XSync(display, False);
    const auto start = Clock::now();
    key(XK_Super_L, true);
    benchmark::DoNotOptimize(events->receive());  // Down
    micros.push_back(micros_since(start));
    key(XK_Super_L, false);
    key(XK_Control_L, false);
    (void)events->receive();  // Up
  }
  report_percentiles(state, std::move(micros));
  // The listener is released before the device and the display are closed.
  listener.reset();
  XCloseDevice(display, keyboard);
  XCloseDisplay(display);
}
BENCHMARK(BM_KeyEventToDown_X11)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace wisp
