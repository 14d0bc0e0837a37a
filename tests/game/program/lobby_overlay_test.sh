#!/usr/bin/env bash
# The lobby's "onRender" through the program: its line reports the main view
# port's size and no wide screen on the default 4:3 setting, and frame 60
# shows its yellow band along the bottom right of the HUD's panel, the A
# button's icon at the left and the turned spark at the right, below the
# HUD's corner and badge, against a copy of the disc whose lobby draws
# nothing over the level; the rest of the frame is the same.
# Usage: lobby_overlay_test.sh PATH_TO_GAME DISC_DIR
set -uo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

run() {
  mkdir -p "$work/$1"
  XDG_CONFIG_HOME="$work/$1.config" XDG_DATA_HOME="$work/$1.data" timeout -s KILL 1700 \
    "$GAME" --disc "$2" --headless --skip-boot --frames 300 --dump-frames "$work/$1" --dump-every 60 \
    >"$work/$1.out" 2>"$work/$1.err"
  echo $? >"$work/$1.status"
}

GAME="$1"
cp -r "$2" "$work/plain"
sed -i 's/^function luaGamestate:onRender(graphics)$/function luaGamestate:unusedRender(graphics)/' \
  "$work/plain/Scripts/gamestates/lobby.lua"
grep -q '^function luaGamestate:unusedRender' "$work/plain/Scripts/gamestates/lobby.lua" \
  || { echo "FAIL: the lobby no longer has an onRender"; exit 1; }

run overlay "$2" &
run plain "$work/plain" &
wait
for name in overlay plain; do
  status="$(cat "$work/$name.status")"
  [ "$status" -eq 0 ] || { echo "FAIL: the run $name exited $status: $(cat "$work/$name.err")"; failures=1; }
done
lines="$(grep -c '^lobby: screen ' "$work/overlay.out")"
[ "$lines" -eq 1 ] || { echo "FAIL: the lobby reported its screen $lines times"; failures=1; }
grep -qx 'lobby: screen 640 x 448, widescreen false' "$work/overlay.out" \
  || { echo "FAIL: the lobby's screen line is: $(grep '^lobby: screen' "$work/overlay.out")"; failures=1; }

python3 - "$work" "$(dirname "$0")" <<'PY' || failures=1
import sys
sys.path.insert(0, sys.argv[2])
from frame_png import read_rows

shown = read_rows(sys.argv[1] + "/overlay/frame_000060.png")[2]
plain = read_rows(sys.argv[1] + "/plain/frame_000060.png")[2]
BOXES = {"band": (160, 416, 640, 448), "icon": (16, 96, 80, 160), "spark": (496, 96, 560, 160)}


def pixel(rows, x, y):
    return tuple(rows[y][3 * x:3 * x + 3])


failed = False
# The band's colour (0.9, 0.8, 0.1) in its middle, where the spark is white.
band = pixel(shown, 400, 432)
if any(abs(a - b) > 12 for a, b in zip(band, (230, 204, 26))):
    print("FAIL: the band's middle is %s, not (230, 204, 26)" % (band,))
    failed = True
# Each overlay changes pixels of its own box, and nothing changes far from
# them (the video encoding blurs a few pixels beyond a box's edge).
for name, (x0, y0, x1, y1) in BOXES.items():
    changed = sum(1 for y in range(y0, y1) for x in range(x0, x1) if pixel(shown, x, y) != pixel(plain, x, y))
    if changed < (x1 - x0) * (y1 - y0) // 8:
        print("FAIL: the %s changed only %d pixels of its box" % (name, changed))
        failed = True
for x, y in ((320, 224), (160, 240), (480, 300), (320, 120)):
    if pixel(shown, x, y) != pixel(plain, x, y):
        print("FAIL: (%d, %d) changed: %s against %s" % (x, y, pixel(shown, x, y), pixel(plain, x, y)))
        failed = True
sys.exit(1 if failed else 0)
PY
[ "$failures" -eq 0 ] && echo "PASS"
exit "$failures"
