#!/bin/sh
# Builds the libFuzzer targets (fuzz/CMakeLists.txt lists them) with clang and the address and
# undefined-behaviour sanitizers, then runs each for a fixed time, one after the other.
#   fuzz/run.sh [--seconds N] [--build-dir DIR] [--no-run]      (FUZZ_CXX=clang++-16 picks the compiler)
# Exit status: 0 when every fuzzer ran its time with no crash, leak or sanitizer report; 1 otherwise;
# 2 for a bad argument or a missing compiler.
set -eu
cd "$(dirname "$0")/.."

seconds=20
build=build-fuzz
run=1
while [ $# -gt 0 ]; do
    case "$1" in
        --seconds) seconds="${2:?--seconds needs a number}"; shift 2 ;;
        --build-dir) build="${2:?--build-dir needs a folder}"; shift 2 ;;
        --no-run) run=0; shift ;;
        -h|--help)
            sed -n '2,6p' "$0" | sed 's/^# \{0,1\}//'
            exit 0 ;;
        *) echo "fuzz/run.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
    esac
done
case "$seconds" in ''|*[!0-9]*) echo "fuzz/run.sh: --seconds wants a whole number, not '$seconds'" >&2; exit 2 ;; esac

# The newest clang there is (14 or later, with its libFuzzer runtime: libclang-rt-<n>-dev), or $CXX.
# A build folder keeps the compiler it was made with.
cxx="${FUZZ_CXX:-}"
if [ -z "$cxx" ] && [ -f "$build/CMakeCache.txt" ]; then
    cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
fi
if [ -z "$cxx" ]; then
    for c in clang++-19 clang++-18 clang++-17 clang++-16 clang++-15 clang++-14 clang++; do
        if command -v "$c" >/dev/null 2>&1; then
            major=$("$c" -dumpversion | cut -d. -f1)
            if [ "$major" -ge 14 ]; then cxx="$c"; break; fi
        fi
    done
fi
if [ -z "$cxx" ] || ! command -v "$cxx" >/dev/null 2>&1; then
    echo "fuzz/run.sh: needs clang 14 or newer with its runtime (clang and libclang-rt-14-dev)" >&2
    exit 2
fi

# The fuzz folder joins the build through the top-level list, or else through AddFuzz.cmake.
include=""
grep -q 'add_subdirectory(fuzz)' CMakeLists.txt || include="-DCMAKE_PROJECT_INCLUDE=$PWD/fuzz/AddFuzz.cmake"

# -fno-sanitize=function: clang 14 cannot emit that check in coroutines together with the coverage counters.
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize=function -fno-sanitize-recover=all"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER="$cxx" \
    -DHERDHOP_FUZZ=ON -DHERDHOP_BUILD_TESTS=ON -DHERDHOP_BUILD_BENCH=OFF \
    -DHERDHOP_FUZZ_SECONDS="$seconds" \
    -DCMAKE_CXX_FLAGS="$flags" $include >/dev/null
# The content tools run during the build, instrumented too; the libraries some of them load
# (fontconfig under librsvg) keep allocations to the end, which is not this code's leak.
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" cmake --build "$build" -j "${FUZZ_JOBS:-3}" --target herdhop_fuzzers

[ "$run" -eq 1 ] || exit 0
status=0
for f in $(ctest --test-dir "$build" -N -L '^fuzz$' | sed -n 's/^ *Test *#[0-9]*: //p'); do
    echo "== $f for ${seconds} s"
    ctest --test-dir "$build" -R "^${f}\$" --output-on-failure || status=1
done
exit $status
