#!/usr/bin/env bash
# Replayed input in the program, as a user runs it: the lobby's script prints
# each press of A on remote 1 and moves its marker to the pointer's column;
# two runs of one replay give the same lines and the same frames, in which
# the demo goes from the lobby to the arena, back, to the studio and back,
# and no frame stands out from its neighbours (frame_neighbours: a flash, a
# stray drawing, a scene's first frame unlike the next); without a replay
# nothing is pressed and the marker stays; a bad replay line stops the
# program with its line number.
# Usage: input_replay_test.sh PATH_TO_GAME DEMO_REPLAY DISC_DIR FRAME_NEIGHBOURS
set -uo pipefail
game="$1"
demo="$2"
disc="$3"
neighbours="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
# The profile saves go to the run's own flash root.
export XDG_DATA_HOME="$work/data"
unset ENGINE_DISC_ROOT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The lines the demo's input makes, in order.
expected="lobby: marker at column 160
lobby: A pressed on remote 1
lobby: marker at column 480
lobby: A pressed on remote 1
lobby: A pressed on remote 1"

# Headless game time is one video frame an update, so the sample disc's
# lobby (two seconds before the demo's + takes it to the arena) sees its
# presses at the same updates in every run. The runs end in the lobby again,
# after the studio.
for run in 1 2; do
  timeout -s KILL 1700 "$game" --disc "$disc" --headless --skip-boot --frames 360 --input "$demo" \
    --dump-frames "$work/frames$run" >"$work/out$run" 2>"$work/err$run"
  status=$?
  [ "$status" -eq 0 ] || fail "run $run exited $status: $(cat "$work/err$run")"
  got="$(grep -E '^lobby: (A pressed|marker)' "$work/out$run")"
  [ "$got" = "$expected" ] || fail "run $run input lines:
$got"
done
# Everything repeats: the gamestates' own lines, the input's and the frames.
# (A gamestate's "created" line comes from the background worker, in
# parallel with the frames: only its place among the others may vary.)
for run in 1 2; do
  { grep -v ': created$' "$work/out$run"; grep ': created$' "$work/out$run" | sort; } >"$work/lines$run"
done
diff -q "$work/lines1" "$work/lines2" >/dev/null || fail "two runs printed different lines: $(diff "$work/out1" "$work/out2")"
diff -rq "$work/frames1" "$work/frames2" >/dev/null || fail "two runs wrote different frames"
[ "$(ls "$work/frames1" | wc -l)" -ge 1 ] || fail "no frame written"
visits="$(grep -E '^(lobby|arena|studio): activated$' "$work/out1" | tr '\n' ,)"
[ "$visits" = "lobby: activated,arena: activated,lobby: activated,studio: activated,lobby: activated," ] ||
  fail "the demo's visits: $visits"
start=$SECONDS
"$neighbours" "$work/frames1" || fail "frames stand out from their neighbours (above)"
echo "the neighbours compared in $((SECONDS - start)) s"

# Without a replay remote 1 points away: no press, the marker stays.
timeout -s KILL 1700 "$game" --disc "$disc" --headless --skip-boot --frames 300 >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] || fail "run without --input exited $status"
grep -q '^lobby level: first updateEntities' "$work/out" || fail "the lobby's level never ran"
! grep -qE '^lobby: (A pressed|marker)' "$work/out" || fail "input without a replay: $(grep -E '^lobby: (A|marker)' "$work/out")"

# A bad line: one message naming the file and line, exit 2.
printf '10 1 pointer 0 0\n12 1 buttons a+x\n' >"$work/bad.input"
timeout -s KILL 1700 "$game" --disc "$disc" --headless --skip-boot --frames 10 --input "$work/bad.input" >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 2 ] || fail "a bad replay exited $status"
[ "$(cat "$work/err")" = "game: $work/bad.input:2: unknown button \"x\" (buttons: left, right, down, up, plus, 2, 1, b, a, minus, z, c, home)" ] ||
  fail "bad replay message: $(cat "$work/err")"
# Files that cannot be read, and recordings: replay_files_test.sh.

[ "$failures" -eq 0 ] && echo "1 passed, 0 failed" || { echo "0 passed, 1 failed"; exit 1; }
