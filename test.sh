#!/bin/sh
# Installs what is missing, builds everything with warnings as errors, runs every test, then
# runs each fuzzer for a short fixed time (clang with address and undefined-behaviour checks).
#   HERDHOP_FUZZ_SECONDS=0 skips the fuzzing.
set -eu
cd "$(dirname "$0")"
./scripts/deps.sh
JOBS="$(nproc 2>/dev/null || echo 2)"
cmake --preset ci
cmake --build --preset ci -j "$JOBS"
# The browser build (WebAssembly), which the browser tests serve.
cmake --preset web
cmake --build --preset web -j "$JOBS"
ctest --preset ci -j "$JOBS" --label-exclude fuzz
FUZZ_SECONDS="${HERDHOP_FUZZ_SECONDS:-10}"
if [ "$FUZZ_SECONDS" -gt 0 ]; then
    ./fuzz/run.sh --seconds "$FUZZ_SECONDS" --build-dir build/fuzz
fi
