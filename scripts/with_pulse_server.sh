#!/bin/sh
# Runs a command against a private PulseAudio server with a virtual microphone,
# never the user's own sound server. HOME, XDG_RUNTIME_DIR, PULSE_RUNTIME_PATH
# and PULSE_STATE_PATH point into a fresh temporary folder (one per run, so
# parallel runs never collide), which is removed afterwards; the command's exit
# code is returned.
#
#   scripts/with_pulse_server.sh [--feeder PATH] COMMAND [ARGUMENT...]
#   scripts/with_pulse_server.sh --feeder build/tests/audio/wisp_mic_feeder sh   # by hand
#
# The server has a null sink and one source, "testmic" (description
# Test-Microphone, s16le 16 kHz mono, the default source), read from the fifo
# $WISP_TEST_PULSE_DIR/mic.fifo. A pipe source is not clocked and pads nothing,
# so the paced feeder (tests/support/mic_feeder_main.cpp, found with --feeder,
# $WISP_MIC_FEEDER or beside COMMAND) writes real-time silence to it in 10 ms
# chunks.
#
# Controls the command can use, all under $WISP_TEST_PULSE_DIR:
#   mic.play/NAME.raw  raw s16le 16 kHz mono audio the feeder splices into
#                      mic.fifo next (in name order), deleting the file once
#                      all of it was written. Write it under another name and
#                      rename it into place. Any other NAME.fifo in the folder
#                      (say, from `pactl load-module module-pipe-source
#                      file=$WISP_TEST_PULSE_DIR/usb.fifo ...`) gets silence,
#                      and audio from NAME.play/, the same way.
#   restart-server     kills the server if it still runs and starts a new one
#                      with the same set-up; returns once `pactl info` answers.
#   server.pid         the running server's process id (kill, kill -STOP ...).
# Speech: espeak-ng -w x.wav "..." then
#         sox x.wav -r 16000 -c 1 -b 16 -e signed-integer -t raw x.raw
set -eu

feeder=${WISP_MIC_FEEDER:-}
if [ "${1:-}" = "--feeder" ] && [ "$#" -ge 2 ]; then
  feeder=$2
  shift 2
fi
if [ "$#" -eq 0 ]; then
  echo "usage: $0 [--feeder PATH] COMMAND [ARGUMENT...]" >&2
  exit 2
fi
if [ -z "$feeder" ]; then
  feeder=$(dirname -- "$1")/wisp_mic_feeder
fi
for tool in pulseaudio pactl; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$0: $tool is not installed (packages pulseaudio, pulseaudio-utils)" >&2
    exit 127
  fi
done
if [ ! -x "$feeder" ]; then
  echo "$0: the microphone feeder $feeder is missing (build wisp_mic_feeder)" >&2
  exit 127
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/wisp-pulse.XXXXXX")
feeder_pid=
cleanup() {
  if [ -f "$dir/server.pid" ]; then
    kill "$(cat "$dir/server.pid")" 2>/dev/null || true
  fi
  if [ -n "$feeder_pid" ]; then
    kill "$feeder_pid" 2>/dev/null || true
  fi
  # The server may still be removing its runtime files for a moment.
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    rm -rf "$dir" 2>/dev/null && return 0
    sleep 0.1
  done
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -m 0700 "$dir/home" "$dir/runtime" "$dir/pulse" "$dir/state" "$dir/mic.play"

cat >"$dir/test.pa" <<EOF
load-module module-native-protocol-unix auth-anonymous=1 auth-cookie-enabled=0 socket=$dir/native
load-module module-null-sink
load-module module-pipe-source source_name=testmic file=$dir/mic.fifo format=s16le rate=16000 channels=1 source_properties=device.description=Test-Microphone
set-default-source testmic
EOF

# The environment of the server, the feeder and the command. DBus is cut off so
# that neither the server nor a client reaches the session's services.
HOME=$dir/home
XDG_RUNTIME_DIR=$dir/runtime
PULSE_RUNTIME_PATH=$dir/pulse
PULSE_STATE_PATH=$dir/state
PULSE_SERVER=unix:$dir/native
DBUS_SESSION_BUS_ADDRESS=disabled:
WISP_TEST_PULSE_DIR=$dir
WISP_TEST_PULSE_OWNER=$$
export HOME XDG_RUNTIME_DIR PULSE_RUNTIME_PATH PULSE_STATE_PATH PULSE_SERVER \
  DBUS_SESSION_BUS_ADDRESS WISP_TEST_PULSE_DIR WISP_TEST_PULSE_OWNER
unset PULSE_SINK PULSE_SOURCE PULSE_COOKIE PULSE_CLIENTCONFIG

# The restart hook doubles as the first start.
cat >"$dir/restart-server" <<'EOF'
#!/bin/sh
# Stops the test server if it runs and starts it again; waits until it answers.
dir=$WISP_TEST_PULSE_DIR
if [ -f "$dir/server.pid" ]; then
  pid=$(cat "$dir/server.pid")
  kill -CONT "$pid" 2>/dev/null
  kill "$pid" 2>/dev/null
  # An exited server may stay a zombie for a while (nobody waits for it): that is gone too.
  for _ in $(seq 50); do
    state=$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$pid/status" 2>/dev/null)
    if [ -z "$state" ] || [ "$state" = Z ]; then
      break
    fi
    sleep 0.1
  done
  if [ -n "$state" ] && [ "$state" != Z ]; then
    kill -KILL "$pid" 2>/dev/null
  fi
  rm -f "$dir/server.pid"
fi
rm -f "$dir/native"
cd "$dir" || exit 1
pulseaudio --daemonize=no --system=no -n -F "$dir/test.pa" --exit-idle-time=-1 \
  --realtime=no --high-priority=no --log-target=file:"$dir/server.log" </dev/null >/dev/null 2>&1 &
server=$!
echo "$server" >"$dir/server.pid"
# The server outlives this hook, so a killed run (say, a test timeout's SIGKILL, which no
# trap sees) would leave it behind: a watchdog stops it and removes the folder once the run
# is gone.
(
  while kill -0 "$server" 2>/dev/null; do
    if ! kill -0 "$WISP_TEST_PULSE_OWNER" 2>/dev/null; then
      kill "$server" 2>/dev/null
      sleep 1
      rm -rf "$dir"
      exit 0
    fi
    sleep 1
  done
) </dev/null >/dev/null 2>&1 &
for _ in $(seq 100); do
  if pactl info >/dev/null 2>&1; then
    exit 0
  fi
  sleep 0.05
done
echo "with_pulse_server: the PulseAudio server did not start; see $dir/server.log:" >&2
cat "$dir/server.log" >&2
exit 1
EOF
chmod +x "$dir/restart-server"
if ! "$dir/restart-server"; then
  exit 127
fi

"$feeder" "$dir" &
feeder_pid=$!

status=0
"$@" || status=$?
exit "$status"
