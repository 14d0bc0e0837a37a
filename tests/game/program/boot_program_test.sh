#!/usr/bin/env bash
# The game's first screens on the sample disc, as scripts/run.sh runs them:
# without input the strap notice fades in from white (its 21 seconds are the
# unit tests'; a whole run of them is too slow for a loaded machine); with a
# replay that presses A at frame 120 the notice fades out at once, the boot
# shows the legal picture and the intro movie over white, and the lobby comes
# within 600 frames. Two runs of the replay dump the same frames. The replay
# runs with remote 1's pointer on the screen from the first frame: no frame
# up to the lobby shows a picture of the screen where the pointer is (the
# boot's cursor names no loaded texture), and nothing but the start-up line
# reaches standard error.
# Usage: boot_program_test.sh PATH_TO_GAME INPUT DISC_DIR
set -uo pipefail
game="$1"
input="$2"
disc="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unset ENGINE_DISC_ROOT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

run() {
  local name="$1" frames="$2" every="$3"
  shift 3
  mkdir -p "$work/$name"
  # The runs go side by side: each has its own settings and flash, or two of
  # them write the same save at once and one reads the other's half.
  XDG_CONFIG_HOME="$work/$name.config" XDG_DATA_HOME="$work/$name.data" timeout -s KILL 1700 "$game" --disc "$disc" --headless --frames "$frames" --dump-frames "$work/$name" \
    --dump-every "$every" "$@" >"$work/$name.out" 2>"$work/$name.err"
  local status=$?
  [ "$status" -eq 0 ] || fail "$name exited $status: $(cat "$work/$name.err")"
  [ "$(grep -vc '^game: running headless' "$work/$name.err")" -eq 0 ] ||
    fail "$name reports on standard error: $(cat "$work/$name.err")"
}

# The pointer at pixel (480, 56), where the notice, the legal picture and
# the movie are flat.
{ echo "0 1 pointer 0.5 -0.75"; cat "$input"; } >"$work/pointed.input"
run plain 90 30 &
run pressed 600 10 --input "$work/pointed.input" &
run again 600 10 --input "$work/pointed.input" &
wait
diff -rq "$work/pressed" "$work/again" >/dev/null || fail "two runs of the replay dumped different frames"
for name in pressed; do
  grep -q '^lobby level: first updateEntities' "$work/$name.out" || fail "$name never reached the lobby"
done

python3 - "$work" "$(dirname "$0")" <<'PY' || failures=$((failures + 1))
import sys
sys.path.insert(0, sys.argv[2])
from frame_png import read_rows

work = sys.argv[1]
failed = []


def pixel(run, frame, x, y):
    rows = read_rows("%s/%s/frame_%06d.png" % (work, run, frame))[2]
    return tuple(rows[y][3 * x:3 * x + 3])


def near(p, q, tolerance=10):
    return all(abs(a - b) <= tolerance for a, b in zip(p, q))


def check(ok, message):
    if not ok:
        failed.append(message)


# The notice: dark blue (33, 66, 132) in the corner once faded in from the
# frame's white.
BLUE = (33, 66, 132)
check(sum(pixel("plain", 30, 8, 8)) > sum(BLUE) + 30, "frame 30 does not fade in: %s" % (pixel("plain", 30, 8, 8),))
check(near(pixel("plain", 60, 8, 8), BLUE), "frame 60 is not the notice: %s" % (pixel("plain", 60, 8, 8),))
GREY = (198, 198, 198)
# The replay presses A at frame 120: the notice fades out to white by frame
# 150; the legal picture, the movie and the lobby follow, within 600 frames.
check(near(pixel("pressed", 110, 8, 8), BLUE), "frame 110 is not the notice: %s" % (pixel("pressed", 110, 8, 8),))
fading = pixel("pressed", 140, 8, 8)
check(sum(BLUE) + 30 < sum(fading) < 3 * 250, "frame 140 does not fade the notice out: %s" % (fading,))
check(near(pixel("pressed", 180, 8, 8), GREY), "frame 180 is not the legal picture: %s" % (pixel("pressed", 180, 8, 8),))
check(near(pixel("pressed", 250, 140, 100), (255, 255, 0)), "frame 250 is not the movie")
# The movie's frame number and marker, below the bars, change as it plays.
check(any(pixel("pressed", 250, x, 316) != pixel("pressed", 280, x, 316) for x in range(0, 640, 4)),
      "the movie does not move")
check(near(pixel("pressed", 380, 320, 224), (230, 80, 60), 12),
      "frame 380 does not show the lobby's cube: %s" % (pixel("pressed", 380, 320, 224),))


# A cursor drawn with the texture the screen was last drawn from is a 40 x
# 40 picture of that screen, its top-left corner 8 pixels left of and 7
# above the pointer. Its pixels follow those of the frame scaled down to 40 x
# 40 closely (a correlation about 0.9); the pixels under a real cursor, or
# under none on a flat part of the screen, do not.
def correlation(a, b):
    ma, mb = sum(a) / len(a), sum(b) / len(b)
    va, vb = sum((x - ma) ** 2 for x in a), sum((y - mb) ** 2 for y in b)
    if va == 0 or vb == 0:
        return 0.0
    return sum((x - ma) * (y - mb) for x, y in zip(a, b)) / (va * vb) ** 0.5


POINTER = (480, 56)
for frame in range(0, 390, 10):
    width, height, rows = read_rows("%s/pressed/frame_%06d.png" % (work, frame))
    under, scaled = [], []
    for y in range(40):
        row, small = rows[POINTER[1] - 7 + y], rows[(2 * y + 1) * height // 80]
        under.extend(row[3 * (POINTER[0] - 8):3 * (POINTER[0] + 32)])
        for x in range(40):
            sx = (2 * x + 1) * width // 80
            scaled.extend(small[3 * sx:3 * sx + 3])
    r = correlation(under, scaled)
    check(r < 0.6, "frame %d shows the screen under the pointer (correlation %.2f)" % (frame, r))
    # From the legal picture to the white after the movie the boot draws no
    # cursor (its type names no texture) and no stale texture in its place:
    # the screen stays flat there.
    if 160 <= frame <= 360:
        check(all(abs(v - under[i % 3]) <= 12 for i, v in enumerate(under)),
              "frame %d draws something at the pointer" % frame)
for message in failed:
    print("FAIL: " + message)
sys.exit(1 if failed else 0)
PY
[ "$failures" -eq 0 ] && echo "PASS"
exit "$failures"
