#!/usr/bin/env bash
# Builds everything and runs the whole test suite. BUILD_TYPE picks the build
# type (RelWithDebInfo by default; Asan, Tsan), BUILD_DIR the build folder,
# JOBS the number of parallel build and test jobs (all cores by default),
# ENGINE_BENCH=OFF leaves the benchmarks out of the default build, and
# ENGINE_LINE_TABLES_ONLY=ON keeps only line tables as debug information.
# Each test program's tests run in a few processes, CTest still reporting
# each test by name (TEST_BATCHES=OFF: one process per test, as a plain
# ctest in a folder configured without ENGINE_TEST_BATCHES runs them).
# The Tsan build builds and runs only the tests that start threads (label
# "threads"). Each phase's time (wall and CPU) goes to BUILD_DIR/ci-times.txt and the test
# results to BUILD_DIR/ctest-results.xml, for scripts/ci-time.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build_type="${BUILD_TYPE:-RelWithDebInfo}"
build="${BUILD_DIR:-$root/build}"
options=(-DENGINE_BENCH="${ENGINE_BENCH:-ON}" -DENGINE_LINE_TABLES_ONLY="${ENGINE_LINE_TABLES_ONLY:-OFF}"
         -DENGINE_TEST_BATCHES="${TEST_BATCHES:-ON}")
ctest_options=()
# Any sanitizer finding fails the test that made it, at once (options the
# caller set are kept). The sanitizer builds leave out the benchmarks, which
# no test runs.
case "$build_type" in
  Asan)
    export ASAN_OPTIONS="${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
    export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}"
    options[0]=-DENGINE_BENCH=OFF
    ;;
  Tsan)
    export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"
    options[0]=-DENGINE_BENCH=OFF
    ctest_options+=(-L threads)
    ;;
esac
jobs="${JOBS:-$(nproc)}"
# CPU seconds (user + system, in hundredths) this script's finished children
# have used: what a phase costs whatever else loads the machine.
cpu() { awk '{print $16 + $17}' "/proc/$$/stat"; }
times="$(realpath -m "$build")/ci-times.txt"
mkdir -p "$build"
: >"$times"
# The build's lines start where the ninja log ends now (an earlier build of
# the same folder wrote the lines before).
echo "ninja_log_offset $(stat -c %s "$build/.ninja_log" 2>/dev/null || echo 0)" >>"$times"
start=$SECONDS cpu_start=$(cpu)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "${options[@]}" >/dev/null
echo "configure $((SECONDS - start))" >>"$times"
echo "configure_cpu $(($(cpu) - cpu_start))" >>"$times"
start=$SECONDS cpu_start=$(cpu)
cmake --build "$build" -j "$jobs"
echo "build $((SECONDS - start))" >>"$times"
echo "build_cpu $(($(cpu) - cpu_start))" >>"$times"
cd "$build"
start=$SECONDS cpu_start=$(cpu)
status=0
ctest --output-on-failure -j "$jobs" --output-junit ctest-results.xml "${ctest_options[@]}" || status=$?
echo "test $((SECONDS - start))" >>"$times"
echo "test_cpu $(($(cpu) - cpu_start))" >>"$times"
exit "$status"
