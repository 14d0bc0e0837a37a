#!/usr/bin/env bash
# Counts the C library's allocations of headless runs of the sample disc of 1
# and of 1,001 frames: the 1,000 frames after the first must make none.
# Usage: malloc_count_test.sh PATH_TO_GAME PATH_TO_COUNTER DISC
set -uo pipefail
game="$1"
counter="$2"
disc="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data"

count() {
  # Preloaded into the game alone, not into timeout.
  timeout -s KILL 1700 env MALLOC_COUNT_FILE="$work/count" LD_PRELOAD="$counter" \
    "$game" --headless --skip-boot --disc "$disc" --frames "$1" >/dev/null 2>"$work/err" || {
    echo "FAIL: --frames $1 exited $?: $(cat "$work/err")"
    exit 1
  }
  cat "$work/count"
}

# A first run writes the settings file, which the counted runs then read.
timeout -s KILL 1700 "$game" --headless --skip-boot --disc "$disc" --frames 1 >/dev/null 2>&1
first="$(count 1)"
more="$(count 1001)"
echo "C-library allocations: $first in a run of 1 frame, $more in a run of 1,001 frames"
# The counter sees the start-up's allocations, or it counted nothing at all.
[ "${first:-0}" -gt 0 ] || { echo "FAIL: the counter saw no allocation"; exit 1; }
[ "$more" -eq "$first" ] || { echo "FAIL: $((more - first)) allocations in the 1,000 frames after the first"; exit 1; }
echo "PASS"
