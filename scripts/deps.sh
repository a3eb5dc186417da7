#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Sourced by scripts/run and scripts/test.
set -euo pipefail
TIDE_PACKAGES=(
  g++ cmake ninja-build ccache pkg-config clang-format libdw-dev libxcb1-dev python3
  qt6-base-dev qt6-base-dev-tools libgl-dev qtkeychain-qt6-dev
  libgtest-dev libgmock-dev googletest
  locales
  ntfs-3g fuse3 e2fsprogs util-linux mount
  xvfb xauth x11-apps xdotool openbox xclip imagemagick fonts-dejavu-core fonts-liberation2
  dbus dbus-x11 gnome-keyring libsecret-tools
  shared-mime-info desktop-file-utils
  xdg-utils libfile-mimeinfo-perl libglib2.0-bin
  openssl
)
tide_install_deps() {
  local missing=()
  for p in "${TIDE_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    local sudo=""
    if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}
