#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Talvo needs.
set -euo pipefail
packages=(
  build-essential cmake ninja-build ccache pkg-config clang lld libclang-rt-14-dev
  qtbase5-dev libqt5svg5-dev libqt5sql5-sqlite libsqlite3-dev
  libpoco-dev libboost-dev libfmt-dev libqrcodegencpp-dev libasio-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  iproute2 util-linux knxd knxd-tools tshark sqlite3 zbar-tools librsvg2-bin poppler-utils python3 xvfb xauth
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  echo "wireshark-common wireshark-common/install-setuid boolean false" | debconf-set-selections
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
