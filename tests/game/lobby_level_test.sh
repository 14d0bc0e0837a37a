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
mkdir -p "$work/frames"
timeout -s KILL 120 "$1" --disc "$2" --headless --frames 100 --dump-frames "$work/frames" --dump-every 20 \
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
python3 - "$work/frames" <<'PY' || failures=1
import struct, sys, zlib

def rows(path):
    data = open(path, "rb").read()
    pos, idat, width, height = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride, out, previous = zlib.decompress(idat), width * 3, [], bytearray(width * 3)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 3] if i >= 3 else 0
            b = previous[i]
            c = previous[i - 3] if i >= 3 else 0
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (0, a, b, (a + b) // 2, a if pa <= pb and pa <= pc else b if pb <= pc else c)[kind]) & 255
        out.append(bytes(line))
        previous = line
    return out

first = rows(sys.argv[1] + "/frame_000020.png")
centre = tuple(first[224][320 * 3:320 * 3 + 3])
if any(abs(a - b) > 3 for a, b in zip(centre, (230, 80, 60))):
    sys.exit("FAIL: the centre of frame 20 is %s, not the cube's front (230, 80, 60)" % (centre,))
if first == rows(sys.argv[1] + "/frame_000080.png"):
    sys.exit("FAIL: frames 20 and 80 are the same: the cube does not turn")
PY
exit "$failures"
