#!/usr/bin/env bash
# --profile-frames through the program: a headless run of the sample disc
# prints its four profile lines on standard output after the frames and
# before "power off", each in its form with numbers that parse (no timing is
# checked: the figures depend on the machine), the frame count equal to the
# frames run; a run without the option prints none of them.
# Usage: profile_frames_test.sh PATH_TO_GAME DISC
set -uo pipefail
game="$1"
disc="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data"
unset ENGINE_DISC_ROOT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

timeout -s KILL 600 "$game" --disc "$disc" --headless --skip-boot --frames 30 --profile-frames \
  >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] || fail "the profiled run exited $status: $(cat "$work/err")"
grep '^profile: ' "$work/out" >"$work/profile"
number='[0-9]+(\.[0-9]+)?'
expected=(
  "^profile: start-up to first frame $number ms\$"
  "^profile: 30 frames in $number s: $number frames per second, $number times real time\$"
  "^profile: CPU $number ms per frame, $number s in all\$"
  "^profile: peak resident memory $number MB\$"
)
[ "$(wc -l <"$work/profile")" -eq 4 ] || fail "$(wc -l <"$work/profile") profile lines, not 4: $(cat "$work/profile")"
for i in 0 1 2 3; do
  line="$(sed -n "$((i + 1))p" "$work/profile")"
  [[ "$line" =~ ${expected[$i]} ]] || fail "line $((i + 1)) is \"$line\""
done
# The report comes out as the run ends, just before its last line.
[ "$(tail -n 2 "$work/out" | head -n 1)" = "$(tail -n 1 "$work/profile")" ] || fail "the report is not at the end"
[ "$(tail -n 1 "$work/out")" = "power off" ] || fail "the run did not end with power off"
# The peak memory is a real figure: more than a megabyte.
awk '/peak resident memory/ { exit !($5 > 1) }' "$work/profile" || fail "no peak memory: $(cat "$work/profile")"

timeout -s KILL 600 "$game" --disc "$disc" --headless --skip-boot --frames 5 >"$work/plain" 2>&1
grep -q '^profile: ' "$work/plain" && fail "a run without --profile-frames printed a profile"

cat "$work/profile"
[ "$failures" -eq 0 ] && echo PASS
exit $((failures > 0))
