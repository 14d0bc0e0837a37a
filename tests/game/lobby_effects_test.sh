#!/usr/bin/env bash
# The sample disc's particle effects through the program: in frames 60 and
# 120 (the lobby switches to the arena a few frames later) the sparks beside
# the cube and the smoke rising behind the fence change the pixels above their
# emitters, and nothing else, against a copy of the disc whose emitters are
# inactive. The sparks add light to the floor; the grey smoke darkens the
# sky. A second run dumps the same frames.
# Usage: lobby_effects_test.sh PATH_TO_GAME DISC_DIR
set -uo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# run NAME DISC: 180 frames, one dumped every 60, into $work/NAME. The runs go
# side by side, so each has a configuration and a flash root of its own.
run() {
  mkdir -p "$work/$1"
  XDG_CONFIG_HOME="$work/$1.config" XDG_DATA_HOME="$work/$1.data" timeout -s KILL 120 \
    "$GAME" --disc "$2" --headless --frames 180 --dump-frames "$work/$1" --dump-every 60 \
    >"$work/$1.out" 2>"$work/$1.err"
  echo $? >"$work/$1.status"
}

GAME="$1"
cp -r "$2" "$work/still"
sed -i 's/^\(\s*\)cppType = "particleEmitter",$/&\n\1isActive = false,/' "$work/still/Scripts/levels/lobbyLevel.lua"
[ "$(grep -c '^ *isActive = false,$' "$work/still/Scripts/levels/lobbyLevel.lua")" -eq 2 ] \
  || { echo "FAIL: the lobby level no longer names two particle emitters"; exit 1; }

run effects "$2" &
run again "$2" &
run still "$work/still" &
wait
for name in effects again still; do
  status="$(cat "$work/$name.status")"
  [ "$status" -eq 0 ] || { echo "FAIL: the run $name exited $status: $(cat "$work/$name.err")"; failures=1; }
  # Nothing but the start-up line: every effect, texture and definition loads.
  if [ "$(grep -vc '^game: running headless' "$work/$name.err")" -ne 0 ]; then
    echo "FAIL: the run $name reports on standard error:"; cat "$work/$name.err"; failures=1
  fi
done
for frame in frame_000060.png frame_000120.png; do
  cmp -s "$work/effects/$frame" "$work/again/$frame" || { echo "FAIL: $frame differs between two runs"; failures=1; }
done

python3 - "$work" "$(dirname "$0")" <<'PY' || failures=1
import sys
sys.path.insert(0, sys.argv[2])
from frame_png import read_rows

# Screen boxes (x0, y0, x1, y1) through the lobby camera: the sparks' burst
# above their emitter at (-2, 0.2, 1), left of the cube over the floor, and
# the smoke's column from its emitter at (4, 0, 8) up into the sky.
SPARKS = (140, 180, 300, 310)
SMOKE = (400, 100, 480, 215)


def inside(box, x, y):
    return box[0] <= x < box[2] and box[1] <= y < box[3]


def luma(p):
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]


failed = False
for frame in ("frame_000060.png", "frame_000120.png"):
    shown = read_rows(sys.argv[1] + "/effects/" + frame)[2]
    still = read_rows(sys.argv[1] + "/still/" + frame)[2]
    changed = {"sparks": 0, "smoke": 0, "elsewhere": 0}
    brighter, darker = 0, 0
    for y, (a, b) in enumerate(zip(shown, still)):
        for x in range(len(a) // 3):
            pa, pb = a[3 * x:3 * x + 3], b[3 * x:3 * x + 3]
            if pa == pb:
                continue
            if inside(SPARKS, x, y):
                changed["sparks"] += 1
                gain = luma(pa) - luma(pb)
                # The video encoding shares colour between neighbours, so
                # brightness, not each channel, is what only grows.
                brighter += gain >= 32
                darker += gain < -2
            elif inside(SMOKE, x, y):
                changed["smoke"] += 1
            else:
                changed["elsewhere"] += 1
    print("%s: changed pixels %s, sparks brighter by 32 or more: %d" % (frame, changed, brighter))
    if changed["sparks"] < 100 or changed["smoke"] < 100:
        print("FAIL: %s: the effects change too few pixels above their emitters" % frame)
        failed = True
    if changed["elsewhere"]:
        print("FAIL: %s: the effects change pixels away from their emitters" % frame)
        failed = True
    if brighter < 100 or darker:
        print("FAIL: %s: the sparks do not brighten the floor behind them (%d pixels brighter, %d darker)"
              % (frame, brighter, darker))
        failed = True
sys.exit(1 if failed else 0)
PY
exit "$failures"
