#!/bin/sh
# The idle cost of the microphone watcher plus an open warm capture stream: runs
# `wisp-cli mics --watch --warm` for 60 s against a private PulseAudio server, once on each
# kind of virtual microphone, and prints the CPU time it used (user + system) and its peak
# memory:
#   - the pipe microphone, fed real-time silence in 10 ms writes: the server hands each write
#     on as it comes, whatever buffer size the stream asks for;
#   - a clocked microphone (a null source), which like a sound card is read as often as the
#     latency its streams ask for allows, so the idle stream's large buffers show.
#
#   bench/idle_cpu.sh [BUILD_DIR] [SECONDS]      (defaults: build, 60)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" != "--inside" ]; then
  build=$(cd "${1:-$root/build}" && pwd)
  seconds=${2:-60}
  cmake --build "$build" --target wisp-cli wisp_mic_feeder -j 2 >/dev/null
  exec "$root/scripts/with_pulse_server.sh" --feeder "$build/tests/audio/wisp_mic_feeder" \
    sh "$0" --inside "$build" "$seconds"
fi
build=$2
seconds=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/wisp-idle.XXXXXX")
trap 'rm -rf "$work"' EXIT

# measure LABEL: one run of the watcher and the warm stream on the default source.
measure() {
  MURMURA_CONFIG_DIR=$work /usr/bin/time -f "%U %S %M" -o "$work/time" \
    timeout -s INT "$seconds" "$build/src/cli/wisp-cli" mics --watch --warm \
    >"$work/out" 2>"$work/err" || true
  tail -n 1 "$work/time" >"$work/figures"
  read -r user sys max_kb <"$work/figures"
  echo "$1, mics --watch --warm for ${seconds} s: user ${user} s, system ${sys} s" \
    "($(echo "$user $sys $seconds" | awk '{printf "%.2f", 100 * ($1 + $2) / $3}')% of one core)," \
    "peak RSS ${max_kb} KB, $(wc -l <"$work/out") status line(s)"
  grep -h "warm stream" "$work/err" | sed 's/^[0-9]* //' | head -3
}

measure "pipe microphone"
pactl load-module module-null-source source_name=clockedmic format=s16le rate=16000 channels=1 \
  'description="Clocked Mic"' >/dev/null
pactl set-default-source clockedmic
measure "clocked microphone"
