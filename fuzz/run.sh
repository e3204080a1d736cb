#!/bin/sh
# Builds the libFuzzer targets (user-data reply, JSON reply handlers, sheet decoder) with clang and
# the address and undefined-behaviour sanitizers, then runs each for a fixed time.
#   fuzz/run.sh [--seconds N] [--build-dir DIR] [--no-run]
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
            sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//'
            exit 0 ;;
        *) echo "fuzz/run.sh: unknown argument '$1' (try --help)" >&2; exit 2 ;;
    esac
done
case "$seconds" in ''|*[!0-9]*) echo "fuzz/run.sh: --seconds wants a whole number, not '$seconds'" >&2; exit 2 ;; esac

# A clang new enough for the tree (lambda captures of structured bindings need clang 16).
cxx=""
for c in clang++-19 clang++-18 clang++-17 clang++-16 clang++; do
    if command -v "$c" >/dev/null 2>&1; then
        major=$("$c" -dumpversion | cut -d. -f1)
        if [ "$major" -ge 16 ]; then cxx="$c"; break; fi
    fi
done
if [ -z "$cxx" ]; then
    echo "fuzz/run.sh: needs clang 16 or newer with its runtime (apt-get install clang-16 libclang-rt-16-dev)" >&2
    exit 2
fi
cc=$(echo "$cxx" | sed 's/clang++/clang/')

# The fuzz folder joins the build through the top-level list, or else through AddFuzz.cmake.
include=""
grep -q 'add_subdirectory(fuzz)' CMakeLists.txt || include="-DCMAKE_PROJECT_INCLUDE=$PWD/fuzz/AddFuzz.cmake"

flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize=function -fno-sanitize-recover=all"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DHERDHOP_FUZZ=ON -DHERDHOP_BUILD_TESTS=ON -DHERDHOP_BUILD_BENCH=OFF \
    -DHERDHOP_FUZZ_SECONDS="$seconds" \
    -DCMAKE_CXX_FLAGS="$flags" $include >/dev/null
cmake --build "$build" --target fuzz_user_data fuzz_replies fuzz_sheet

[ "$run" -eq 1 ] || exit 0
status=0
for f in fuzz_user_data fuzz_replies; do
    echo "== $f for ${seconds} s"
    ctest --test-dir "$build" -R "^${f}\$" --output-on-failure || status=1
done
echo "== fuzz_sheet for ${seconds} s"
mkdir -p "$build/common/corpus_fuzz_sheet"
"$build/common/fuzz_sheet" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=1 \
    "$build/common/corpus_fuzz_sheet" || status=1
exit $status
