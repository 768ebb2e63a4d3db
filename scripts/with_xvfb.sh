#!/bin/sh
# Runs a command against a private X server (Xvfb), never the user's own display.
# Each run takes a free display number and a fresh temporary folder, so parallel
# runs never collide; the server (and any helper started with --wm/--compositor/
# --tray) is stopped by its process id when the command ends, however it ends.
# The command's exit code is returned.
#
#   scripts/with_xvfb.sh [--wm] [--compositor] [--tray] COMMAND [ARGUMENT...]
#     --wm          also run openbox (focus, stacking, _NET_ACTIVE_WINDOW)
#     --compositor  also run xcompmgr (transparent windows)
#     --tray        also run trayer (an XEmbed system tray)
#   scripts/with_xvfb.sh --wm sh   # a shell on the private display, by hand
#
# Exported to the command: DISPLAY, WISP_TEST_X_DIR (the run's folder).
set -eu

wm=0 compositor=0 tray=0
while [ "$#" -gt 0 ]; do
  case "$1" in
    --wm) wm=1 ;;
    --compositor) compositor=1 ;;
    --tray) tray=1 ;;
    *) break ;;
  esac
  shift
done
if [ "$#" -eq 0 ]; then
  echo "usage: $0 [--wm] [--compositor] [--tray] COMMAND [ARGUMENT...]" >&2
  exit 2
fi
for tool in Xvfb xdpyinfo; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$0: $tool is not installed (packages xvfb, x11-utils)" >&2
    exit 127
  fi
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/wisp-x.XXXXXX")
pids=
cleanup() {
  for pid in $pids; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in $pids; do
    # Wait for each to go so the display number is free for the next run.
    for _ in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.05
    done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Xvfb picks a free display itself and writes its number to the given fd.
exec 3>"$dir/display"
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset >"$dir/xvfb.log" 2>&1 &
pids="$!"
exec 3>&-
number=
for _ in $(seq 1 200); do
  number=$(tr -d '\n' <"$dir/display" 2>/dev/null || true)
  if [ -n "$number" ] && xdpyinfo -display ":$number" >/dev/null 2>&1; then
    break
  fi
  number=
  sleep 0.05
done
if [ -z "$number" ]; then
  echo "$0: Xvfb did not start:" >&2
  cat "$dir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$number"
export WISP_TEST_X_DIR="$dir"

start_helper() {  # NAME COMMAND...
  name=$1
  shift
  if ! command -v "$1" >/dev/null 2>&1; then
    echo "$0: $1 is not installed" >&2
    exit 127
  fi
  "$@" >"$dir/$name.log" 2>&1 &
  pids="$! $pids"
}
if [ "$wm" = 1 ]; then
  start_helper openbox openbox --sm-disable
  # openbox sets _NET_SUPPORTING_WM_CHECK once it manages the screen.
  for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
fi
[ "$compositor" = 1 ] && start_helper xcompmgr xcompmgr
[ "$tray" = 1 ] && start_helper trayer trayer --edge top --align right --widthtype pixel --width 100
set +e
"$@"
code=$?
set -e
exit "$code"
