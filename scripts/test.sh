#!/usr/bin/env bash
# Builds everything and runs the whole test suite. BUILD_TYPE picks the build
# type (RelWithDebInfo by default; Asan, Tsan), BUILD_DIR the build folder,
# JOBS the number of parallel build and test jobs (all cores by default).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build_type="${BUILD_TYPE:-RelWithDebInfo}"
build="${BUILD_DIR:-$root/build}"
options=()
# Any sanitizer finding fails the test that made it, at once (options the
# caller set are kept). The sanitizer builds leave out the benchmarks, which
# no test runs.
case "$build_type" in
  Asan)
    export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
    export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}"
    options+=(-DENGINE_BENCH=OFF)
    ;;
  Tsan)
    export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
    options+=(-DENGINE_BENCH=OFF)
    ;;
esac
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "${options[@]}" >/dev/null
jobs="${JOBS:-$(nproc)}"
cmake --build "$build" -j "$jobs"
cd "$build"
ctest --output-on-failure -j "$jobs"
