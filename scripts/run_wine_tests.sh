#!/bin/sh
# Runs the Windows test programs of a mingw build (make windows-check) under Wine, in a
# private Wine prefix on a private X server (scripts/with_xvfb.sh), never the user's own.
#
#   scripts/run_wine_tests.sh [BUILD_DIR [GTEST_ARGUMENT...]]   (default build-win)
#   scripts/run_wine_tests.sh build-win --gtest_filter='ConfigFolder.*'   # one group, by hand
#
# The capture tests need the PulseAudio microphone's feeder from the Linux build:
# $WISP_MIC_FEEDER, by default build/tests/audio/wisp_mic_feeder.
#
# The prefix is made fresh for each run in BUILD_DIR/wine-run.* and removed afterwards; its
# user has a name outside the ANSI code page, so every path under the profile tests the wide
# path handling. Wine's own server is started first (persistent, so the prefix set-up does
# not restart it) and stopped by its process id at the end, however the run ends. The
# programs run one after the other (the desktop tests share one keyboard, one foreground
# window and one clipboard). The exit code is non-zero when any test failed.
#
# Environment of the programs: WINEPREFIX, WINEDEBUG=-all, WISP_PRIVATE_CREDENTIALS=1
# (the key store tests write credentials only then), WISP_TEST_KEYS_DIR (below).
set -eu

build=${1:-build-win}
if [ "$#" -gt 0 ]; then shift; fi
if [ -z "${WISP_WINE_ON_PRIVATE_DISPLAY:-}" ]; then
  WISP_WINE_ON_PRIVATE_DISPLAY=1 exec "$(dirname -- "$0")/with_xvfb.sh" "$0" "$build" "$@"
fi

# Debian's wine64 package keeps the 64-bit loader and the server out of the PATH.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
for tool in "$wine" "$wineserver"; do
  if [ ! -x "$tool" ]; then
    echo "$0: $tool is missing (packages wine, wine64)" >&2
    exit 127
  fi
done
scripts=$(cd "$(dirname -- "$0")" && pwd)
# The paced writer of the PulseAudio microphone, from the Linux build.
feeder=${WISP_MIC_FEEDER:-build/tests/audio/wisp_mic_feeder}
if [ ! -x "$feeder" ]; then
  echo "$0: the microphone feeder $feeder is missing (build wisp_mic_feeder)" >&2
  exit 127
fi
feeder=$(cd "$(dirname -- "$feeder")" && pwd)/$(basename -- "$feeder")
for program in win_system_tests win_desktop_tests win_audio_tests wisp_win_child; do
  if [ ! -f "$build/$program.exe" ]; then
    echo "$0: $build/$program.exe is missing (run make windows-check)" >&2
    exit 127
  fi
done

run=$(mktemp -d "$(cd "$build" && pwd)/wine-run.XXXXXX")
mkdir -p "$run/home" "$run/prefix"
server_pid=
keys_pid=
cleanup() {
  ended_with=$?
  # A set-up step that failed wrote only to its log, which goes with the run's folder.
  if [ "$ended_with" -ne 0 ]; then
    for log in wineboot.log regedit.log wineserver.log; do
      if [ -s "$run/$log" ]; then
        echo "== $log" >&2
        tail -n 20 "$run/$log" >&2
      fi
    done
  fi
  if [ -n "$keys_pid" ]; then
    kill "$keys_pid" 2>/dev/null || true
  fi
  if [ -n "$server_pid" ]; then
    # Asks the server to end its Wine processes and itself, then makes sure of it.
    WINEPREFIX="$run/prefix" "$wineserver" -k 2>/dev/null || true
    for _ in $(seq 50); do
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$run"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# A user named in Cyrillic: the profile and the roaming folder carry a name the ANSI code
# page (1252 under an English or C locale) cannot hold.
USER='Дмитрий'
LOGNAME=$USER
HOME=$run/home
WINEPREFIX=$run/prefix
WINEDEBUG=-all
# No Mono and no Gecko: the prefix set-up would offer to download them.
WINEDLLOVERRIDES='mscoree=;mshtml='
WISP_PRIVATE_CREDENTIALS=1
export USER LOGNAME HOME WINEPREFIX WINEDEBUG WINEDLLOVERRIDES WISP_PRIVATE_CREDENTIALS
unset WINEARCH WINESERVER WINELOADER MURMURA_CONFIG_DIR WISP_WHISPER_BIN

started=$(date +%s)
# In a session of its own: a signal to the run's process group (Ctrl+C, a killed make) must
# leave the server to the clean-up, which ends the prefix's processes through it.
setsid "$wineserver" -f -p >"$run/wineserver.log" 2>&1 &
server_pid=$!
# A persistent server outlives a run killed outright (a SIGKILL no trap sees): a watchdog
# stops it, and with it every Wine process of the prefix, once the run is gone.
owner=$$
(
  while kill -0 "$owner" 2>/dev/null; do
    sleep 1
  done
  # A run that ended normally has removed its folder already.
  if [ -d "$run" ]; then
    "$wineserver" -k 2>/dev/null || true
    sleep 2
    kill -9 "$server_pid" 2>/dev/null || true
    rm -rf "$run"
  fi
) </dev/null >/dev/null 2>&1 &
# A fresh prefix's first start has been seen to fail once on a loaded machine: try again.
if ! "$wine" wineboot --init >"$run/wineboot.log" 2>&1; then
  echo "$0: wineboot failed once, trying again" >&2
  tail -n 20 "$run/wineboot.log" >&2
  "$wine" wineboot --init >"$run/wineboot.log" 2>&1
fi

# Managed=N: Wine does not wait for a window manager for each window (2 s per hidden one).
# Audio through Wine's ALSA driver: its PulseAudio driver starves capture (well below real
# time); ALSA reaches the test's PulseAudio server through the pulse plugin (below).
# A crashing program starts the AeDebug debugger, winedbg by default even when the value is
# deleted; winedbg waits on a crash dialog, and any debugger inherits the crashed program's
# handles (holding its output pipes open). A debugger that does not exist cannot start, and
# the crashed program simply ends.
cat >"$run/settings.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\Software\Wine\Drivers]
"Audio"="alsa"

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]
"Debugger"="wisp-no-debugger.exe"
REG
# Wine's drive Z: is the Unix root.
"$wine" regedit /S "Z:$(printf '%s' "$run/settings.reg" | tr / '\\')" >"$run/regedit.log" 2>&1
echo "wine prefix ready in $(($(date +%s) - started)) s"

# The desktop tests press "physical" keys with xdotool (X events, which Wine takes as the
# keyboard's), which a Windows program cannot start: each file NAME.request put in this folder
# holds xdotool's arguments, and is renamed NAME.done once xdotool has sent them.
keys=$run/keys
mkdir -p "$keys"
(
  while kill -0 "$owner" 2>/dev/null; do
    for request in "$keys"/*.request; do
      [ -e "$request" ] || continue
      # The arguments are split at white space on purpose, but never expanded as file names.
      # shellcheck disable=SC2046
      (set -f; xdotool $(cat "$request")) >>"$run/xdotool.log" 2>&1
      mv "$request" "${request%.request}.done"
    done
    sleep 0.02
  done
) </dev/null &
keys_pid=$!
WISP_TEST_KEYS_DIR="Z:$(printf '%s' "$keys" | tr / '\\')"
export WISP_TEST_KEYS_DIR

status=0
for program in win_system_tests win_desktop_tests; do
  echo "== $program"
  # A test that fails without stopping its child must not hang the run.
  timeout -k 10 600 "$wine" "$build/$program.exe" --gtest_color=no "$@" || status=1
done

# Capture, first with no sound server (no microphone at all), then with the private
# PulseAudio server and its fed microphone, which ALSA's default device leads to.
echo "== win_audio_tests without a microphone"
timeout -k 10 300 "$wine" "$build/win_audio_tests.exe" --gtest_color=no --gtest_filter='NoMicrophone.*' "$@" ||
  status=1
echo "== win_audio_tests with a microphone"
"$scripts/with_pulse_server.sh" --feeder "$feeder" sh -c '
  printf "pcm.!default { type pulse }\nctl.!default { type pulse }\n" >"$HOME/.asoundrc"
  exec "$@"' with_pulse_server \
  timeout -k 10 300 "$wine" "$build/win_audio_tests.exe" --gtest_color=no --gtest_filter='FedMicrophone.*' "$@" ||
  status=1
echo "wine tests took $(($(date +%s) - started)) s"
exit "$status"
