#!/bin/sh
# Release → text and press → "recording" of the desktop program (bench/desktop_take.js) on a
# private X server with a window manager, a private PulseAudio with a virtual microphone and a
# private Secret Service holding a throw-away key.
#
#   bench/desktop_take.sh [BUILD_DIR] [TAKES] [SECONDS] [HANDS_FREE_SECONDS] [PRESSES]
#                                                          (build, 20, 10, 300, 10)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
cmake --build "$build" --target wisp wisp_mic_feeder wisp_physical_keys wisp_x_test_window wisp_loopback_server -j 2 >/dev/null
WISP_BUILD_DIR=$build exec "$root/scripts/with_pulse_server.sh" --feeder "$build/tests/audio/wisp_mic_feeder" \
  "$root/scripts/with_secret_service.sh" "$root/scripts/with_xvfb.sh" --wm node "$root/bench/desktop_take.js" "${2:-20}" "${3:-10}" "${4:-300}" "${5:-10}"
