#!/bin/sh
# Runs a command against a private, unlocked Secret Service: its own D-Bus session
# bus with gnome-keyring's secrets component, whose "login" keyring (the default
# collection) is created and unlocked with a throw-away password. HOME,
# XDG_RUNTIME_DIR and the XDG data/config/cache homes point into a temporary
# folder that is removed afterwards, so the user's own keyring and settings are
# never touched. The command's exit code is returned.
#
#   scripts/with_secret_service.sh build/tests/keystore/keystore_tests
#
# The command sees WISP_PRIVATE_SECRET_SERVICE=1; tests that write to the
# Secret Service refuse to run without it. WISP_PRIVATE_KEYRING_PASSWORD is the
# throw-away password, for a test that restarts the daemon.
set -eu

if [ "$#" -eq 0 ]; then
  echo "usage: $0 COMMAND [ARGUMENT...]" >&2
  exit 2
fi
for tool in dbus-run-session gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$0: $tool is not installed (packages dbus, gnome-keyring)" >&2
    exit 127
  fi
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/wisp-secrets.XXXXXX")
cleanup() {
  # The keyring daemon leaves when its bus goes away; it may still be writing
  # its files for a moment, so retry the removal briefly.
  for _ in 1 2 3 4 5; do
    rm -rf "$dir" 2>/dev/null && return 0
    sleep 0.1
  done
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -m 0700 "$dir/home" "$dir/runtime"

# DISPLAY must be unset: with it GLib tries to autolaunch another bus and
# stalls. An inherited keyring control socket would send --unlock to the
# user's own daemon.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
  -u GNOME_KEYRING_CONTROL -u SSH_AUTH_SOCK \
  HOME="$dir/home" \
  XDG_RUNTIME_DIR="$dir/runtime" \
  XDG_DATA_HOME="$dir/home/.local/share" \
  XDG_CONFIG_HOME="$dir/home/.config" \
  XDG_CACHE_HOME="$dir/home/.cache" \
  WISP_PRIVATE_SECRET_SERVICE=1 \
  WISP_PRIVATE_KEYRING_PASSWORD=wisp-test-keyring \
  dbus-run-session -- sh -c '
    # With no keyring yet, --unlock creates "login" with this password, makes
    # it the default collection and leaves it unlocked; it returns once the
    # daemon serves org.freedesktop.secrets.
    if ! printf %s "$WISP_PRIVATE_KEYRING_PASSWORD" |
        gnome-keyring-daemon --unlock --components=secrets >/dev/null; then
      echo "with_secret_service: gnome-keyring-daemon did not start" >&2
      exit 127
    fi
    exec "$@"
  ' with_secret_service "$@" || status=$?
exit "$status"
