#!/usr/bin/env bash
# Configures and builds into build/ (executables in build/bin, libraries in build/lib).
set -euo pipefail
cd "$(dirname "$0")"
jobs=$(nproc 2>/dev/null || echo 4)
cmake -S . -B build -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
# Only what was built is shown: a build with nothing to do says so in one line instead of
# a line per target.
cmake --build build -j"$jobs" | { grep -v -E '^\[ *[0-9]+%\] (Built target|Automatic MOC( and UIC)? for target) ' \
                                  || echo "build: up to date"; }
