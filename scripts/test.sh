#!/usr/bin/env bash
# Installs every dependency, builds Talvo with AddressSanitizer and UBSan, builds the fuzzers with
# clang, and runs every test inside a private network namespace. Run as root on Debian 12.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
# ccache: compiles with precompiled headers are cacheable with this sloppiness, and paths below
# the checkout are hashed relative to it so that clones in other folders share the cache.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
# The fuzzers only need light optimisation and line tables for their reports.
CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE= \
  -DCMAKE_CXX_FLAGS="-O1 -gline-tables-only" -DTALVO_FUZZ=ON >/dev/null
cmake --build build/fuzz -j "$jobs"

cmake -S . -B build/ci -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALVO_SANITIZE=ON \
  -DTALVO_FUZZ_BIN_DIR="$PWD/build/fuzz/fuzzers" >/dev/null
cmake --build build/ci -j "$jobs"

exec unshare --net bash scripts/in-test-namespace.sh \
  ctest --test-dir build/ci --output-on-failure --timeout 600 -j "$jobs" "$@"
