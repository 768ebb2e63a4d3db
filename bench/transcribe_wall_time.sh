#!/bin/sh
# Times `wisp-cli transcribe` on a three-minute speech-like take against a stand-in service
# that answers every transcription after 300 ms, once with two pieces in flight (as the
# program runs) and once with one, and prints the wall times and the number of pieces.
# The key lives in a private keyring (scripts/with_secret_service.sh), the settings in a
# temporary configuration folder; nothing of the user's is touched.
#
#   bench/transcribe_wall_time.sh [BUILD_DIR]      (default: build)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)

if [ "${1:-}" != "--inside" ]; then
  build=$(cd "${1:-$root/build}" && pwd)
  cmake --build "$build" --target wisp-cli wisp_loopback_server wisp_speech_wav -j 2 >/dev/null
  exec "$root/scripts/with_secret_service.sh" sh "$0" --inside "$build"
fi
build=$2

seconds=180
delay_ms=300
work=$(mktemp -d "${TMPDIR:-/tmp}/wisp-bench.XXXXXX")
server_pid=
stop() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

cli="$build/src/cli/wisp-cli"
export MURMURA_CONFIG_DIR="$work/config"
mkdir -p "$MURMURA_CONFIG_DIR"
echo '{"offlineModel": "off"}' >"$MURMURA_CONFIG_DIR/settings.json"
echo "gsk_benchmarkKey0123456789abcdefghijklmnopqrstuvwxyzABCD" | "$cli" key set >/dev/null 2>&1

"$build/tests/pipeline/wisp_speech_wav" "$seconds" "$work/take.wav"

"$build/tests/pipeline/wisp_loopback_server" --transcription-delay-ms "$delay_ms" \
  >"$work/server.out" &
server_pid=$!
for _ in $(seq 50); do
  [ -s "$work/server.out" ] && break
  sleep 0.1
done
WISP_API_BASE=$(head -n 1 "$work/server.out")
export WISP_API_BASE

now_ms() { date +%s%3N; }

# One run: prints "wall_ms pieces".
run() {
  before=$(grep -c '^transcription' "$work/server.out" || true)
  start=$(now_ms)
  WISP_TRANSCRIBE_IN_FLIGHT=$1 "$cli" transcribe "$work/take.wav" >"$work/text" 2>"$work/err"
  end=$(now_ms)
  after=$(grep -c '^transcription' "$work/server.out" || true)
  echo "$((end - start)) $((after - before))"
}

echo "take: ${seconds} s of speech-like audio; service answers each piece after ${delay_ms} ms"
for in_flight in 2 1; do
  set -- $(run "$in_flight")
  stages=$(grep -o 'stages .*' "$work/err" | tail -n 1)
  echo "pieces in flight: $in_flight  wall: $1 ms  pieces: $2"
  echo "  $stages"
done
