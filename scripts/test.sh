#!/usr/bin/env bash
# Installs every dependency, builds Talvo once with clang, AddressSanitizer, UBSan and libFuzzer's
# coverage instrumentation (the tests and the fuzzers link the same libraries), and runs every test
# inside a private network namespace. Run as root on Debian 12.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
# ccache: compiles with precompiled headers are cacheable with this sloppiness, and paths below
# the checkout are hashed relative to it. The precompiled headers hold the checkout's absolute path,
# so the cache serves clones at the same place (as CI makes them). It holds a whole tree.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
# Light optimisation keeps the libraries and the fuzzers fast, the tests' own code is compiled
# without; line tables are all the sanitizers' reports need.
CC=clang CXX=clang++ cmake -S . -B build/ci -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_FLAGS_DEBUG="-O1 -gline-tables-only" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -gline-tables-only" \
  -DTALVO_TEST_CODE_OPTIONS=-O0 -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld \
  -DTALVO_SANITIZE=ON -DTALVO_FUZZ=ON -DTALVO_PCH=ON >/dev/null
cmake --build build/ci -j "$jobs"

exec unshare --net bash scripts/in-test-namespace.sh \
  ctest --test-dir build/ci --output-on-failure --timeout 600 -j "$jobs" "$@"
