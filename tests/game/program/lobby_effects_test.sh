#!/usr/bin/env bash
# The sample disc's particle effects through the program: in frames 60 and
# 120 of the lobby the sparks and their streaks beside the cube, the smoke
# rising behind the fence, the debris thrown up in front of the cube and the
# pulse on the floor at the left change the pixels in their screen areas,
# and nothing else, against a copy of the disc whose emitters are inactive.
# The sparks, their streaks and the pulse add light to what lies behind them;
# the grey smoke darkens the sky. A second run dumps the same frames.
# Usage: lobby_effects_test.sh PATH_TO_GAME DISC_DIR
set -uo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# run NAME DISC: 180 frames, one dumped every 60, into $work/NAME. The runs go
# side by side, so each has a configuration and a flash root of its own.
run() {
  mkdir -p "$work/$1"
  XDG_CONFIG_HOME="$work/$1.config" XDG_DATA_HOME="$work/$1.data" timeout -s KILL 1700 \
    "$GAME" --disc "$2" --headless --skip-boot --frames 180 --dump-frames "$work/$1" --dump-every 60 \
    >"$work/$1.out" 2>"$work/$1.err"
  echo $? >"$work/$1.status"
}

GAME="$1"
cp -r "$2" "$work/still"
sed -i 's/^\(\s*\)cppType = "particleEmitter",$/&\n\1isActive = false,/' "$work/still/Scripts/levels/lobbyLevel.lua"
[ "$(grep -c '^ *isActive = false,$' "$work/still/Scripts/levels/lobbyLevel.lua")" -eq 5 ] \
  || { echo "FAIL: the lobby level no longer names five particle emitters"; exit 1; }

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

# Screen boxes (x0, y0, x1, y1) through the lobby camera, and whether the
# effect only adds light there: the sparks' burst and its streaks above their
# emitters at (-2, 0.2, 1), left of the cube over the floor; the smoke's
# column from its emitter at (4, 0, 8) up into the sky; the debris chips
# thrown up from (0.5, 0.3, -1) in front of the cube; the pulse's widening
# column on the floor at (-4.5, 0, -2.5).
BOXES = {
    "sparks": ((145, 180, 290, 320), True),
    "smoke": ((405, 100, 480, 215), False),
    "debris": ((290, 60, 405, 300), False),
    "pulse": ((0, 225, 140, 430), True),
}


def inside(box, x, y):
    return box[0] <= x < box[2] and box[1] <= y < box[3]


def luma(p):
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]


failed = False
for frame in ("frame_000060.png", "frame_000120.png"):
    shown = read_rows(sys.argv[1] + "/effects/" + frame)[2]
    still = read_rows(sys.argv[1] + "/still/" + frame)[2]
    changed = dict((name, 0) for name in BOXES)
    changed["elsewhere"] = 0
    brighter = dict((name, 0) for name in BOXES)
    darker = dict((name, 0) for name in BOXES)
    for y, (a, b) in enumerate(zip(shown, still)):
        if a == b:
            continue
        for x in range(len(a) // 3):
            pa, pb = a[3 * x:3 * x + 3], b[3 * x:3 * x + 3]
            if pa == pb:
                continue
            name = next((n for n, (box, _) in BOXES.items() if inside(box, x, y)), "elsewhere")
            changed[name] += 1
            if name != "elsewhere":
                # The video encoding shares colour between neighbours, so
                # brightness, not each channel, is what only grows.
                gain = luma(pa) - luma(pb)
                brighter[name] += gain >= 32
                darker[name] += gain < -2
    print("%s: changed pixels %s, brighter by 32 or more %s" % (frame, changed, brighter))
    for name, (box, adds_light) in BOXES.items():
        if changed[name] < 100:
            print("FAIL: %s: the %s change too few pixels in their area" % (frame, name))
            failed = True
        if adds_light and (brighter[name] < 100 or darker[name]):
            print("FAIL: %s: the %s do not brighten what lies behind them (%d pixels brighter, %d darker)"
                  % (frame, name, brighter[name], darker[name]))
            failed = True
    if changed["elsewhere"]:
        print("FAIL: %s: the effects change pixels away from their areas" % frame)
        failed = True
sys.exit(1 if failed else 0)
PY
exit "$failures"
