#!/usr/bin/env bash
# The herding game through the program, from a replay: button 2 in the lobby,
# then remote 1's pointer drives a chicken into the first coop. "herding:
# score 1" comes at the same frame in every run (frame 152: a run of 151
# frames has not printed it yet), two runs print the same lines and write
# the same frames, and nothing is reported on standard error.
# Usage: herding_replay_test.sh PATH_TO_GAME REPLAY DISC_DIR
set -uo pipefail
game="$1"
replay="$2"
disc="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unset ENGINE_DISC_ROOT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run NAME FRAMES [more arguments]: a headless run with its own
# configuration and flash root.
run() {
  local name="$1" frames="$2"
  shift 2
  XDG_CONFIG_HOME="$work/$name.config" XDG_DATA_HOME="$work/$name.data" timeout -s KILL 240 \
    "$game" --disc "$disc" --headless --frames "$frames" --input "$replay" "$@" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.status"
}

run one 200 --dump-frames "$work/one" --dump-every 10 &
run two 200 --dump-frames "$work/two" --dump-every 10 &
run before 151 &
run at 152 &
wait
for name in one two before at; do
  [ "$(cat "$work/$name.status")" -eq 0 ] || fail "the run $name exited $(cat "$work/$name.status"): $(cat "$work/$name.err")"
  [ "$(grep -vc '^game: running headless' "$work/$name.err")" -eq 0 ] ||
    fail "the run $name reports on standard error: $(cat "$work/$name.err")"
done
for name in one two at; do
  [ "$(grep -c '^herding: score 1$' "$work/$name.out")" -eq 1 ] || fail "the run $name did not score once: $(cat "$work/$name.out")"
  grep -q '^herding: activated$' "$work/$name.out" || fail "the run $name never reached the herding game"
done
! grep -q '^herding: score' "$work/before.out" || fail "scored before frame 152"
# Same lines (a gamestate's "created" line comes from the background worker:
# only its place among the others may vary) and the same frames.
for name in one two; do
  { grep -v ': created$' "$work/$name.out"; grep ': created$' "$work/$name.out" | sort; } >"$work/$name.lines"
done
diff -q "$work/one.lines" "$work/two.lines" >/dev/null || fail "two runs printed different lines: $(diff "$work/one.out" "$work/two.out")"
[ "$(ls "$work/one" | wc -l)" -eq 20 ] || fail "frames written: $(ls "$work/one" | wc -l)"
diff -rq "$work/one" "$work/two" >/dev/null || fail "two runs wrote different frames"

[ "$failures" -eq 0 ] && echo "1 passed, 0 failed" || { echo "0 passed, 1 failed"; exit 1; }
