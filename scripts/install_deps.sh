#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
# Safe to run again; uses sudo when not run as root.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config ccache make
  # core libraries
  nlohmann-json3-dev libfmt-dev libicu-dev libflac-dev libsndfile1-dev
  libcurl4-openssl-dev ca-certificates libzip-dev libsecret-1-dev libpulse-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  # a real Secret Service for the key store tests
  gnome-keyring dbus dbus-bin libglib2.0-bin
  # a real PulseAudio server with a virtual microphone, and speech for it
  pulseaudio pulseaudio-utils espeak-ng sox
  # X11: the keyboard listener, insertion and app context, and a private X server for their tests
  libx11-dev libxi-dev libxtst-dev libxres-dev
  xvfb x11-utils xdotool xclip xterm openbox x11-xserver-utils
  # Windows compile check, and the Win32 tests under Wine (GoogleTest built from its sources)
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev googletest wine wine64
  # the page's browser tests
  chromium
  # the desktop program: Qt 6 widgets, web engine and web channel, SVG icons; and for its tests
  # a tray (trayer), a compositor (xcompmgr) and screenshots (imagemagick)
  qt6-base-dev qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev qt6-svg-dev
  qt6-qpa-plugins libqt6svg6 libgl1-mesa-dri trayer xcompmgr imagemagick
)
# Node.js and npm for the page's lint and browser tests, unless a Node.js is already there
# (the tests want Node 20 or later; Debian 12's own nodejs is 18).
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
