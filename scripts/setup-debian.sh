#!/usr/bin/env bash
# Installs every Debian package Kivra needs to build, run and test.
# Safe to run again: when every package is installed and node_modules matches
# the lock file, it calls neither apt-get nor npm.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config lld
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-websockets-dev qt6-webengine-dev
  libgl-dev libxkbcommon-dev
  libspdlog-dev libfmt-dev
  libgtest-dev libgmock-dev
  libssl-dev
  libxcb1-dev libxcb-xtest0-dev libxcb-keysyms1-dev libxcb-shape0-dev libxcb-randr0-dev x11proto-dev
  xvfb xauth x11-utils x11-xserver-utils xdotool xclip dbus dbus-x11 openbox xcompmgr
  gnome-keyring
  zip unzip desktop-file-utils
  ffmpeg
  procps stress-ng gdb iproute2
  fonts-roboto-unhinted fonts-noto-color-emoji
  imagemagick
  libavcodec-dev libavformat-dev libavdevice-dev libavfilter-dev libavutil-dev libswscale-dev libswresample-dev
  libpulse-dev libxcb-xinput-dev libxcb-composite0-dev libxcb-shm0-dev pulseaudio pulseaudio-utils
  qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  openssl
  clang-format
  clang libclang-rt-14-dev
  sway xwayland swaybg grim qt6-wayland libwayland-dev
  xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk pipewire
  libpipewire-0.3-dev wireplumber gstreamer1.0-pipewire gstreamer1.0-plugins-ugly gstreamer1.0-tools
)

SUDO=""
if [ "$(id -u)" != "0" ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# Node.js for the local service: keep an existing node/npm, otherwise take Debian's.
command -v node >/dev/null 2>&1 || missing+=(nodejs)
command -v npm >/dev/null 2>&1 || missing+=(npm)

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: all Debian packages present"
fi

# The local service's npm packages, exactly as locked. npm runs only when
# node_modules was not installed from the lock file as it is now.
here="$(cd "$(dirname "$0")/.." && pwd)"
service="$here/tools/devservice"
if [ -f "$service/package-lock.json" ]; then
  lock="$(sha256sum "$service/package-lock.json" | cut -d' ' -f1)"
  stamp="$service/node_modules/.installed-from-lock"
  current=""
  [ -f "$stamp" ] && current="$(cat "$stamp")"
  # node_modules from before the stamp: npm's own record newer than the lock.
  if [ -z "$current" ] && [ -f "$service/node_modules/.package-lock.json" ] &&
     [ "$service/node_modules/.package-lock.json" -nt "$service/package-lock.json" ]; then
    current="$lock"
    echo "$lock" >"$stamp"
  fi
  if [ "$current" != "$lock" ]; then
    echo "setup: installing the local service's npm packages"
    (cd "$service" && npm ci --no-audit --no-fund --loglevel=error)
    echo "$lock" >"$stamp"
  fi
fi
