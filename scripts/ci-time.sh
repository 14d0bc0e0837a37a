#!/usr/bin/env bash
# Runs CI (.ci/run, with the caller's environment: CI_BUILD_ROOT,
# CCACHE_DISABLE, JOBS, ...) and reports where its time went: each build's
# configure, build and test time, each test program's compile and run time,
# and the slowest tests. `scripts/ci-time.sh --report [BUILD_DIR...]` only
# reports on build folders CI (or scripts/test.sh) already ran in.
# Example, as on a two-core machine with no compiler cache:
#   CCACHE_DISABLE=1 taskset -c 0,1 scripts/ci-time.sh
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_root="${CI_BUILD_ROOT:-$root/build-ci}"

status=0
if [ "${1:-}" = "--report" ]; then
  shift
else
  start=$SECONDS
  bash "$root/.ci/run" || status=$?
  # User + system time of the whole run, in seconds.
  cpu=$(awk '{printf "%.0f", ($16 + $17) / 100}' "/proc/$$/stat")
  echo "=== CI took $((SECONDS - start)) s on $(nproc) cores, $cpu s of CPU (exit $status)"
fi
if [ $# -eq 0 ]; then
  set -- "$build_root/build" "$build_root/build-asan" "$build_root/build-tsan"
fi
python3 "$root/scripts/ci_time_report.py" "$@"
exit "$status"
