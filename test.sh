#!/usr/bin/env bash
# Set-up, build, and every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"
./setup.sh
./build.sh
jobs=$(nproc 2>/dev/null || echo 4)
ctest --test-dir build --output-on-failure -j"$jobs" "$@"
