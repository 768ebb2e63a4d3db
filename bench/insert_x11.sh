#!/bin/sh
# Insertion figures on a private X server with a window manager: insert_text to a verified
# paste in the test window, and typing speed for 500 Unicode characters (with a check that
# nothing was garbled).   bench/insert_x11.sh BUILD-DIR
set -eu
build=${1:-build}
here=$(dirname "$0")
exec "$here/../scripts/with_xvfb.sh" --wm "$build/bench/wisp_insert_bench"
