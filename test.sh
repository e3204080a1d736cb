#!/bin/sh
# Installs what is missing, builds everything with warnings as errors, and runs every test.
set -eu
cd "$(dirname "$0")"
./scripts/deps.sh
JOBS="$(nproc 2>/dev/null || echo 2)"
cmake --preset ci
cmake --build --preset ci -j "$JOBS"
ctest --preset ci -j "$JOBS"
