#!/bin/sh
# The desktop program's footprint, measured (not asserted): start to both pages loaded, the
# proportional set size (PSS) of the whole process tree once both pages are loaded and idle,
# and the CPU time the tree uses over an idle minute. Runs the real `wisp` as a user with a
# stored key finds it (started silently in the tray): a private X server with a tray, a private
# Secret Service holding a throw-away key, and a private PulseAudio whose default microphone is
# a clocked null source. Like a sound card, a clocked source is read as seldom as the stream's
# latency allows; the test set-up's pipe microphone instead hands on each 10 ms write of its
# feeder at once, which would charge the program 100 wake-ups a second no real device causes.
# PSS shares the web engine's library pages among every process that maps them: run it with no
# other copy of the program (or of its web engine) on the machine, or the figure comes out low.
#
#   bench/desktop.sh [BUILD_DIR] [IDLE_SECONDS]      (defaults: build, 60)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" != "--inside" ]; then
  build=$(cd "${1:-$root/build}" && pwd)
  seconds=${2:-60}
  cmake --build "$build" --target wisp wisp-cli wisp_mic_feeder -j 2 >/dev/null
  exec "$root/scripts/with_pulse_server.sh" --feeder "$build/tests/audio/wisp_mic_feeder" \
    "$root/scripts/with_secret_service.sh" \
    "$root/scripts/with_xvfb.sh" --tray sh "$0" --inside "$build" "$seconds"
fi
build=$2
seconds=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/wisp-desktop.XXXXXX")
mkdir -p "$work/config"
printf '{"offlineModel":"off"}\n' >"$work/config/settings.json"
printf 'gsk_%s\n' "$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')" |
  MURMURA_CONFIG_DIR=$work/config "$build/src/cli/wisp-cli" key set >/dev/null
pactl load-module module-null-source source_name=clockedmic format=s16le rate=16000 channels=1 \
  'description="Clocked Mic"' >/dev/null
pactl set-default-source clockedmic
others=$(pgrep -fc QtWebEngineProcess || true)
pid=
cleanup() {
  [ -n "$pid" ] && kill -9 -- "-$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The tree: the program and every descendant (the web engine's zygote, renderer, GPU).
tree() {
  echo "$1"
  for child in $(cat /proc/"$1"/task/*/children 2>/dev/null); do tree "$child"; done
}
sum_pss_kb() {
  total=0
  for p in $(tree "$pid"); do
    kb=$(awk '/^Pss:/ {print $2}' /proc/"$p"/smaps_rollup 2>/dev/null || echo 0)
    total=$((total + ${kb:-0}))
  done
  echo "$total"
}
# Its own process group, so the clean-up ends the helpers too.
MURMURA_CONFIG_DIR=$work/config WISP_REPORT_STARTUP=1 WISP_API_BASE=http://127.0.0.1:9 \
  setsid "$build/src/shell/wisp" 2>"$work/err" &
pid=$!
for _ in $(seq 1 300); do
  grep -q "startup pages-ready" "$work/err" && break
  sleep 0.1
done
ready=$(grep -o "pages-ready ms=[0-9]*" "$work/err" | head -1 | cut -d= -f2)
sleep 5
processes=$(tree "$pid" | wc -l)
# CPU time per thread, exact to the nanosecond from the scheduler (the tick counts of
# /proc/PID/stat only sample, which for threads that wake briefly is mostly noise).
threads() {
  for p in $(tree "$pid"); do
    for t in /proc/"$p"/task/*; do
      printf '%s/%s %s\n' "${t##*/}" "$(tr ' ' _ <"$t/comm")" "$(cut -d' ' -f1 "$t/schedstat")"
    done
  done | sort
}
threads >"$work/threads.before"
pss=$(sum_pss_kb)
sleep "$seconds"
threads >"$work/threads.after"
[ "$others" -eq 0 ] ||
  echo "note: $others other web engine process(es) were running: the PSS below is too low"
echo "microphone: $(pactl get-default-source) (a clocked null source)"
echo "wisp start to both pages loaded: ${ready:-?} ms"
echo "wisp idle, both pages loaded: PSS $((pss / 1024)) MB over $processes processes"
# Threads that started during the minute count whole; those that ended are not seen.
join -a 2 -e 0 -o 0,1.2,2.2 "$work/threads.before" "$work/threads.after" >"$work/threads"
awk -v s="$seconds" '{ used += $3 - $2 }
  END { printf "wisp idle CPU over %d s: %.2f%% of one core\n", s, 100 * used / 1e9 / s }' "$work/threads"
awk '{ if ($3 > $2) printf "  %s: %.1f ms\n", $1, ($3 - $2) / 1e6 }' "$work/threads" |
  sort -t: -k2 -rn | head -5
