#!/usr/bin/env bash
# Installs, with apt-get, every Debian package that building, running and
# testing Korvane needs and that this machine lacks.
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6svg6 libglib2.0-dev libxcb1-dev libxcb-xfixes0-dev libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  tango-icon-theme hicolor-icon-theme shared-mime-info fonts-dejavu-core
  xvfb xauth openbox xdotool x11-utils x11-xserver-utils xdg-utils imagemagick desktop-file-utils python3 libx11-6 libxfixes3 xterm
)
# Real package names only: a virtual name never reads as installed, so
# every run would call apt-get again (and fail without a network).
missing_packages() {
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}
mapfile -t missing < <(missing_packages)
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  mapfile -t still < <(missing_packages)
  if [ ${#still[@]} -gt 0 ]; then
    echo "deps.sh: still not installed after apt-get: ${still[*]}" >&2
    exit 1
  fi
fi
