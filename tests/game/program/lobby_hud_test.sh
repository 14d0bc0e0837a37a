#!/usr/bin/env bash
# The sample lobby's HUD through the program, with the demo replay that
# points remote 1 at the swarm: the frames show the title text, the badge
# sprite, the panel drawn into its texture (white clear colour, orange bar,
# a line of text) and the swarm, whose sparks move away from the pointer;
# the screen's top-left corner, where the panel is drawn before it is
# copied, shows the sky again.
# Usage: lobby_hud_test.sh PATH_TO_GAME INPUT DISC_DIR
set -uo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data"
mkdir -p "$work/frames"
timeout -s KILL 1700 "$1" --disc "$3" --headless --skip-boot --frames 120 --input "$2" --dump-frames "$work/frames" \
  --dump-every 30 >"$work/out" 2>"$work/err"
status=$?
failures=0
[ "$status" -eq 0 ] || { echo "FAIL: exited $status: $(cat "$work/err")"; failures=1; }
if [ "$(grep -vc '^game: running headless' "$work/err")" -ne 0 ]; then
  echo "FAIL: reports on standard error:"; cat "$work/err"; failures=1
fi
python3 - "$work/frames" "$(dirname "$0")" <<'PY' || failures=1
import sys
sys.path.insert(0, sys.argv[2])
from frame_png import read_rows

failed = []


def rows(frame):
    return read_rows("%s/frame_%06d.png" % (sys.argv[1], frame))[2]


def pixel(image, x, y):
    return tuple(image[y][3 * x:3 * x + 3])


def near(p, q, tolerance=12):
    return all(abs(a - b) <= tolerance for a, b in zip(p, q))


def dark(image, box):
    """Pixels of the box (x0, y0, x1, y1) clearly darker than the white sky."""
    return sum(1 for y in range(box[1], box[3]) for x in range(box[0], box[2])
               if sum(pixel(image, x, y)) < 600)


def check(ok, message):
    if not ok:
        failed.append(message)


# Frame 90: the lobby, the pointer at column 480, row 280, on the swarm.
shown = rows(90)
check(near(pixel(shown, 72, 376), (255, 255, 255), 3), "the panel's centre is %s, not its white clear colour"
      % (pixel(shown, 72, 376),))
check(near(pixel(shown, 64, 334), (255, 127, 25)), "the panel's bar is %s, not orange" % (pixel(shown, 64, 334),))
check(dark(shown, (8, 396, 136, 432)) > 40, "the panel shows no text")
check(dark(shown, (160, 8, 480, 44)) > 100, "the title's box holds no text")
check(near(pixel(shown, 600, 40), (255, 255, 255)) and near(pixel(shown, 594, 34), (30, 50, 140), 20),
      "the badge is not at (600, 40): %s, %s" % (pixel(shown, 600, 40), pixel(shown, 594, 34)))
corner = [pixel(shown, x, y) for y in range(12) for x in range(12)]
check(all(near(p, (255, 255, 255), 3) for p in corner), "the top-left corner shows more than the sky")

# The swarm's sparks, at rest in frame 60 (the pointer far away), are pushed
# in frame 90; nothing else changes there between the two frames.
rest = rows(60)
moved = sum(1 for y in range(225, 375) for x in range(445, 595) if pixel(rest, x, y) != pixel(shown, x, y))
check(moved > 20, "the swarm does not move for the pointer (%d pixels changed)" % moved)
glow = sum(1 for y in range(225, 375) for x in range(445, 595)
           if pixel(rest, x, y)[0] > 200 and pixel(rest, x, y)[2] < 150)
check(glow > 12, "the swarm's sparks do not show (%d yellow pixels)" % glow)

for message in failed:
    print("FAIL: " + message)
sys.exit(1 if failed else 0)
PY
exit "$failures"
