#!/bin/sh
# The release's share of the real warm capture stream (bench/pulse/capture_release_bench.cpp),
# against a private PulseAudio server: once on the pipe microphone fed by the paced feeder,
# once on a clocked microphone (a null source, read by latency like a sound card).
#
#   bench/capture_release.sh [BUILD_DIR]      (default: build)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" != "--inside" ]; then
  build=$(cd "${1:-$root/build}" && pwd)
  cmake --build "$build" --target wisp_capture_bench wisp_mic_feeder -j 2 >/dev/null
  exec "$root/scripts/with_pulse_server.sh" --feeder "$build/tests/audio/wisp_mic_feeder" \
    sh "$0" --inside "$build"
fi
build=$2

echo "pipe microphone:"
"$build/bench/wisp_capture_bench"
pactl load-module module-null-source source_name=clockedmic format=s16le rate=16000 channels=1 \
  'description="Clocked Mic"' >/dev/null
pactl set-default-source clockedmic
echo "clocked microphone:"
"$build/bench/wisp_capture_bench"
