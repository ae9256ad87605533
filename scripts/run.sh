#!/usr/bin/env bash
# Installs every dependency, builds Talvo and the udev rules of the KNX USB interfaces
# (build/release/70-talvo-knx-usb.rules) and starts it; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALVO_TESTS=OFF -DTALVO_BENCH=OFF >/dev/null
cmake --build build/release -j "$(nproc)" --target talvo talvo_udev_rules
exec build/release/app/talvo "$@"
