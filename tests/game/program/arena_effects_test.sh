#!/usr/bin/env bash
# The arena's scene effects through the program, with the demo replay that
# runs the lobby into the arena: in a frame of the arena the background
# picture fills the sky, the impostor's caption lies on top of it, and a pixel
# of the marker the line renderer draws through the big cube is white (frame
# 220, a hundred frames into the arena).
# Usage: arena_effects_test.sh PATH_TO_GAME DEMO_REPLAY DISC_DIR
set -uo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
# The profile saves go to the run's own flash root.
export XDG_DATA_HOME="$work/data"
mkdir -p "$work/frames"
timeout -s KILL 1700 "$1" --disc "$3" --headless --skip-boot --frames 240 --input "$2" --dump-frames "$work/frames" \
  --dump-every 220 >"$work/out" 2>"$work/err"
status=$?
failures=0
[ "$status" -eq 0 ] || { echo "FAIL: exited $status: $(cat "$work/err")"; failures=1; }
# Nothing but the start-up line: the picture's group and the class script load.
if [ "$(grep -vc '^game: running headless' "$work/err")" -ne 0 ]; then
  echo "FAIL: reports on standard error:"; cat "$work/err"; failures=1
fi
grep -q '^arena: activated$' "$work/out" || { echo "FAIL: the arena never ran: $(cat "$work/out")"; failures=1; }
python3 - "$work/frames/frame_000220.png" "$(dirname "$0")" <<'PY' || failures=1
import sys
sys.path.insert(0, sys.argv[2])
from frame_png import read_rows

rows = read_rows(sys.argv[1])[2]

def pixel(x, y):
    return tuple(rows[y][x * 3:x * 3 + 3])

# The marker's upright arm, above the cube against the sky: white, though
# the display copy's colour filter mixes a line one pixel wide with the blue
# beside it and the far fog pales it a little.
marker = pixel(319, 110)
if min(marker) < 215:
    sys.exit("FAIL: the marker pixel at (319, 110) is %s, not white" % (marker,))
# A letter of the caption the impostor's onRender draws over the picture.
if pixel(270, 30) != (255, 255, 255):
    sys.exit("FAIL: the caption's letter at (270, 30) is %s" % (pixel(270, 30),))
# The sky of the background picture: blue above, paler lower down.
top, lower = pixel(320, 4), pixel(320, 60)
if not (top[2] > top[0] + 40 and lower[0] > top[0]):
    sys.exit("FAIL: no background sky: %s at the top, %s lower" % (top, lower))
PY
exit "$failures"
