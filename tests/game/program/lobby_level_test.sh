#!/usr/bin/env bash
# The sample disc's lobby level as scripts/run.sh runs it: the factory made
# its entities native (each table holds its "cppEntPointer"), the shade
# follows the lamp, and the scene is drawn from the level's camera: the
# turning cube's front face (230, 80, 60) fills the middle of the first
# frame that shows the level, and the cube has turned by a later frame.
# Usage: lobby_level_test.sh PATH_TO_GAME DISC_DIR
set -uo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
# The profile saves go to the run's own flash root.
export XDG_DATA_HOME="$work/data"
mkdir -p "$work/frames"
timeout -s KILL 1700 "$1" --disc "$2" --headless --skip-boot --frames 100 --dump-frames "$work/frames" --dump-every 20 \
  >"$work/out" 2>"$work/err"
status=$?
failures=0
[ "$status" -eq 0 ] || { echo "FAIL: exited $status: $(cat "$work/err")"; failures=1; }
# Nothing but the start-up line: every model and group the level names loads.
if [ "$(grep -vc '^game: running headless' "$work/err")" -ne 0 ]; then
  echo "FAIL: reports on standard error:"; cat "$work/err"; failures=1
fi
native="lobby level: native in g_level: fadedPost, floor, lamp, lampShade, lights, note, pillar,"
native="$native pillarResource, pillarTextures, spinner; in g_cameras: mainCamera"
for line in "$native" "lobby level: the shade hangs at 0.0, 1.5, 6.0"; do
  grep -qxF "$line" "$work/out" || { echo "FAIL: no line \"$line\" in:"; cat "$work/out"; failures=1; }
done
python3 - "$work/frames" "$(dirname "$0")" <<'PY' || failures=1
import sys
sys.path.insert(0, sys.argv[2])
from frame_png import read_rows

def rows(path):
    return read_rows(path)[2]

first = rows(sys.argv[1] + "/frame_000020.png")
centre = tuple(first[224][320 * 3:320 * 3 + 3])
if any(abs(a - b) > 3 for a, b in zip(centre, (230, 80, 60))):
    sys.exit("FAIL: the centre of frame 20 is %s, not the cube's front (230, 80, 60)" % (centre,))
if first == rows(sys.argv[1] + "/frame_000080.png"):
    sys.exit("FAIL: frames 20 and 80 are the same: the cube does not turn")
PY
exit "$failures"
