#!/bin/sh
# The idle cost of the microphone watcher plus an open warm capture stream: runs
# `wisp-cli mics --watch --warm` for 60 s against a private PulseAudio server whose virtual
# microphone delivers real-time silence, and prints the CPU time it used (user + system) and
# its peak memory.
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

MURMURA_CONFIG_DIR=$work /usr/bin/time -f "%U %S %M" -o "$work/time" \
  timeout -s INT "$seconds" "$build/src/cli/wisp-cli" mics --watch --warm \
  >"$work/out" 2>"$work/err" || true
tail -n 1 "$work/time" >"$work/figures"
read -r user sys max_kb <"$work/figures"
echo "mics --watch --warm for ${seconds} s: user ${user} s, system ${sys} s" \
  "($(echo "$user $sys $seconds" | awk '{printf "%.2f", 100 * ($1 + $2) / $3}')% of one core)," \
  "peak RSS ${max_kb} KB, $(wc -l <"$work/out") status line(s)"
grep -h "warm stream" "$work/err" | sed 's/^[0-9]* //' | head -3
