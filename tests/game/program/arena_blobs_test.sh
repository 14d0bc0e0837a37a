#!/usr/bin/env bash
# The arena's shadow blobs through the program, with the demo replay (its +
# takes the lobby to the arena, twice): the frame once the arena's
# camera has settled, against the same run on a copy of the disc whose blob
# renderer makes nothing. Where the two frames differ the blobs lie, and
# every such pixel is darker with them; the most shaded one keeps at most
# three quarters of the slope's brightness there, and is darker than the
# slope a little beside the blobs.
# Usage: arena_blobs_test.sh PATH_TO_GAME DEMO_REPLAY DISC_DIR
set -uo pipefail
game="$1"
demo="$2"
disc="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
# The profile saves go to the run's own flash root.
export XDG_DATA_HOME="$work/data"
unset ENGINE_DISC_ROOT
failures=0

# The copy: the renderer's kind becomes one the factory makes nothing of.
cp -r "$disc" "$work/disc"
sed -i 's/cppType = "shadowBlobRenderer"/cppType = "none"/' "$work/disc/Scripts/levels/arenaLevel.lua"
grep -q 'shadowBlobRenderer' "$work/disc/Scripts/levels/arenaLevel.lua" && { echo "FAIL: the copy still has blobs"; exit 1; }

for run in blobs plain; do
  from="$disc"
  [ "$run" = plain ] && from="$work/disc"
  mkdir -p "$work/$run"
  timeout -s KILL 1700 "$game" --disc "$from" --headless --skip-boot --frames 481 --input "$demo" \
    --dump-frames "$work/$run" --dump-every 480 >"$work/$run.out" 2>"$work/$run.err"
  status=$?
  [ "$status" -eq 0 ] || { echo "FAIL: the $run run exited $status: $(cat "$work/$run.err")"; failures=1; }
  if [ "$(grep -vc '^game: running headless' "$work/$run.err")" -ne 0 ]; then
    echo "FAIL: the $run run reported on standard error:"; cat "$work/$run.err"; failures=1
  fi
done
[ "$failures" -eq 0 ] || exit 1

python3 - "$work/blobs/frame_000480.png" "$work/plain/frame_000480.png" "$(dirname "$0")" <<'PY' || failures=1
import sys
sys.path.insert(0, sys.argv[3])
from frame_png import read_rows

width, height, shaded = read_rows(sys.argv[1])
_, _, plain = read_rows(sys.argv[2])

def brightness(rows, x, y):
    return sum(rows[y][3 * x:3 * x + 3])

changed = [(x, y) for y in range(height) for x in range(width)
           if shaded[y][3 * x:3 * x + 3] != plain[y][3 * x:3 * x + 3]]
if len(changed) < 30:
    sys.exit("FAIL: the blobs change only %d pixels" % len(changed))
# The television's colour (the frame passes through YUV) moves a pixel
# beside a change by a step or two: that is not lighter.
lighter = [(x, y) for x, y in changed if brightness(shaded, x, y) > brightness(plain, x, y) + 6]
if lighter:
    sys.exit("FAIL: %d pixels are lighter with the blobs, the first at %s" % (len(lighter), lighter[0]))
x, y = max(changed, key=lambda p: brightness(plain, *p) - brightness(shaded, *p))
blob, floor = brightness(shaded, x, y), brightness(plain, x, y)
if blob > 0.75 * floor:
    sys.exit("FAIL: the darkest blob pixel (%d, %d) keeps %d of the slope's %d" % (x, y, blob, floor))
# Beside the blobs: the nearest unchanged pixel of the same row.
columns = {cx for cx, cy in changed if cy == y}
side = next(cx for cx in range(x, width) if cx not in columns)
if brightness(shaded, side, y) <= blob:
    sys.exit("FAIL: the blob pixel (%d, %d) is not darker than the slope beside it at (%d, %d)" % (x, y, side, y))
print("arena blobs: %d pixels shaded; (%d, %d) at %d of %d, beside it (%d, %d) at %d"
      % (len(changed), x, y, blob, floor, side, y, brightness(shaded, side, y)))
PY
exit "$failures"
