#!/usr/bin/env bash
# Headless runs repeat exactly: two runs of one command dump byte-identical
# frames, and dumping changes nothing the game does (the lobby leaves at the
# same frame). 150 frames take in the lobby's switch to the arena at 2 s of
# game time, where the replay presses +. Usage: program_repeat_test.sh GAME
# REPLAY
set -uo pipefail
game="$1"
replay="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
# The profile saves go to the run's own flash root.
export XDG_DATA_HOME="$work/data"
unset ENGINE_DISC_ROOT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for run in 1 2; do
  timeout -s KILL 1700 "$game" --headless --skip-boot --frames 150 --input "$replay" --dump-frames "$work/frames$run" --dump-every 1 \
    >"$work/out$run" 2>"$work/err$run" || fail "run $run exited $?: $(cat "$work/err$run")"
done
[ "$(ls "$work/frames1" | wc -l)" -eq 150 ] || fail "$(ls "$work/frames1" | wc -l) frames written, not 150"
diff -r -q "$work/frames1" "$work/frames2" >"$work/diff" || fail "the two runs' frames differ: $(head -3 "$work/diff")"

timeout -s KILL 1700 "$game" --headless --skip-boot --frames 150 --input "$replay" >"$work/out3" 2>"$work/err3" || fail "run without dumping exited $?"
grep -q '^lobby: deactivated after 12[0-9] frames$' "$work/out1" || fail "the lobby did not leave after 2 s: $(cat "$work/out1")"
# A gamestate's "created" line comes from its script while the background
# worker loads it, truly in parallel with the frames: its place among the
# frame loop's lines may vary, so those lines are compared apart.
lines() { grep -v ': created$' "$1"; grep ': created$' "$1" | sort; }
same_lines() { cmp -s <(lines "$1") <(lines "$2"); }
same_lines "$work/out1" "$work/out2" || fail "the two runs printed different lines: $(diff "$work/out1" "$work/out2")"
same_lines "$work/out1" "$work/out3" || fail "dumping changed the run: $(diff "$work/out1" "$work/out3")"

[ "$failures" -eq 0 ] && echo "all repeat checks passed"
exit "$failures"
