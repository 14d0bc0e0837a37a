#!/usr/bin/env bash
# The herding game through the program, from a replay, on a copy of the
# sample disc that starts in the herding gamestate (so the lobby's own
# controls do not matter here): the level starts a 1-player round by
# itself, and remote 1's pointer drives a chicken into the first coop.
# "herding: score 1" comes at the same frame in every run (frame PENNED: a
# run of PENNED - 1 frames has not printed it), two runs print the same
# lines and write the same frames, nothing is reported on standard error,
# and the frames after the penning show the coop's burst of feathers and
# sparks at its door: against a copy of the disc whose bursts fly behind
# the camera, they differ there and only there, and the frames before do
# not differ at all.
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
  XDG_CONFIG_HOME="$work/$name.config" XDG_DATA_HOME="$work/$name.data" timeout -s KILL 1700 \
    "$game" --disc "$disc" --headless --skip-boot --frames "$frames" --input "$replay" "$@" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.status"
}

PENNED=195
# The frames run and dumped (every 10th): the burst has a second to show.
FRAMES=$(((PENNED + 70) / 10 * 10))

cp -r "$disc" "$work/disc"
disc="$work/disc"
sed -i 's/initialGamestate = "lobby"/initialGamestate = "herding"/' "$disc/Scripts/levelConfig.lua"
grep -q '"herding"' "$disc/Scripts/levelConfig.lua" || { echo "FAIL: levelConfig.lua names no lobby"; exit 1; }
cp -r "$disc" "$work/stilldisc"
# The same bursts behind the camera (z -10): the particles take the same
# random numbers as the chickens (one sequence), so they must still fly.
sed -i 's/position = { x = x, y = y, z = -0.5 }/position = { x = x, y = y, z = -20 }/' \
  "$work/stilldisc/Scripts/levels/herdingLevel.lua"
[ "$(grep -c 'z = -20 }' "$work/stilldisc/Scripts/levels/herdingLevel.lua")" -eq 2 ] ||
  { echo "FAIL: the herding level no longer places its coops' emitters"; exit 1; }

run one "$FRAMES" --dump-frames "$work/one" --dump-every 10 &
run two "$FRAMES" --dump-frames "$work/two" --dump-every 10 &
run before $((PENNED - 1)) &
run at "$PENNED" &
disc="$work/stilldisc" run still "$FRAMES" --dump-frames "$work/still" --dump-every 10 &
wait
for name in one two before at still; do
  [ "$(cat "$work/$name.status")" -eq 0 ] || fail "the run $name exited $(cat "$work/$name.status"): $(cat "$work/$name.err")"
  [ "$(grep -vc '^game: running headless' "$work/$name.err")" -eq 0 ] ||
    fail "the run $name reports on standard error: $(cat "$work/$name.err")"
done
for name in one two at; do
  [ "$(grep -c '^herding: score 1$' "$work/$name.out")" -eq 1 ] || fail "the run $name did not score once: $(cat "$work/$name.out")"
  grep -q '^herding: activated$' "$work/$name.out" || fail "the run $name never reached the herding game"
done
! grep -q '^herding: score' "$work/before.out" || fail "scored before frame $PENNED"
# Same lines (a gamestate's "created" line comes from the background worker:
# only its place among the others may vary) and the same frames.
for name in one two; do
  { grep -v ': created$' "$work/$name.out"; grep ': created$' "$work/$name.out" | sort; } >"$work/$name.lines"
done
diff -q "$work/one.lines" "$work/two.lines" >/dev/null || fail "two runs printed different lines: $(diff "$work/one.out" "$work/two.out")"
[ "$(ls "$work/one" | wc -l)" -eq $((FRAMES / 10)) ] || fail "frames written: $(ls "$work/one" | wc -l)"
diff -rq "$work/one" "$work/two" >/dev/null || fail "two runs wrote different frames"

python3 - "$work" "$(dirname "$0")" "$PENNED" "$FRAMES" <<'PY' || failures=$((failures + 1))
import sys
sys.path.insert(0, sys.argv[2])
from frame_png import read_rows

# Screen box (x0, y0, x1, y1) round the first coop's door (screen (190,
# 182)), where its feathers and sparks fly.
DOOR = (60, 20, 330, 300)
penned, frames = int(sys.argv[3]), int(sys.argv[4])
failed = False
for number in range(0, frames, 10):
    frame = "frame_%06d.png" % number
    burst = read_rows(sys.argv[1] + "/one/" + frame)[2]
    still = read_rows(sys.argv[1] + "/still/" + frame)[2]
    inside, outside = 0, 0
    for y, (a, b) in enumerate(zip(burst, still)):
        if a == b:
            continue
        for x in range(len(a) // 3):
            if a[3 * x:3 * x + 3] != b[3 * x:3 * x + 3]:
                if DOOR[0] <= x < DOOR[2] and DOOR[1] <= y < DOOR[3]:
                    inside += 1
                else:
                    outside += 1
    if number < penned and inside + outside != 0:
        print("FAIL: %s differs before the penning (%d pixels)" % (frame, inside + outside))
        failed = True
    if penned + 10 <= number <= penned + 50 and inside < 300:
        print("FAIL: %s shows no burst at the door (%d pixels changed)" % (frame, inside))
        failed = True
    if outside != 0:
        print("FAIL: %s changed %d pixels away from the door" % (frame, outside))
        failed = True
sys.exit(1 if failed else 0)
PY

[ "$failures" -eq 0 ] && echo "1 passed, 0 failed" || { echo "0 passed, 1 failed"; exit 1; }
