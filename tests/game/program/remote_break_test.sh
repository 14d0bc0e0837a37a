#!/usr/bin/env bash
# A lost remote pauses the round, through the program on the sample disc: a
# copy whose always-on script (it runs every frame, waiting or not) prints
# each update's number, so that the round's end line is placed in its
# update. In each run A on the lobby's HUD (update 60) starts a herding round,
# current from update 62:
#   plain  "play", one player; remote 1 stays: the round ends in update END;
#   away   the same, but remote 1 leaves before update 1192 and is back before
#          update 1799: from its eighth update away (1199) to its return the
#          game waits, 600 updates, under the missing-remote message for
#          player 1 (in the frames written every 60th, frames 1200 to 1740: a
#          frame shows the updates before it), and the round ends in END + 600;
#   two    the count 2 with remote 2 never connected: the round waits for
#          remote 2 from its second update (63) until it connects before
#          update 662 (frames 120 to 660 show the message, for player 2:
#          player 1's message but for the number), and ends in END + 599;
#   home   the count 2 with both remotes there, and the HOME menu opened and
#          closed in the round: remote 2's pointer, on the screen before the
#          menu (its dog with it), is on it after the menu too.
# Each run exits 0 and reports nothing on standard error.
# Usage: remote_break_test.sh PATH_TO_GAME DISC_DIR
set -uo pipefail
game="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unset ENGINE_DISC_ROOT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

disc="$work/disc"
cp -r "$2" "$disc"
cat >>"$disc/Scripts/alwaysOn.lua" <<'EOF'
local breakTestUpdates = 0
local breakTestUpdate = onUpdate
function onUpdate(...)
    print(string.format("break test: update %d", breakTestUpdates))
    breakTestUpdates = breakTestUpdates + 1
    breakTestUpdate(...)
end
EOF
# The round's level says when remote 2's pointer comes on or goes off the
# screen, as its dog follows it.
cat >>"$disc/Scripts/levels/herdingLevel.lua" <<'EOF'
local breakTestPointer = nil
local breakTestUpdateEntities = updateEntities
function updateEntities(...)
    local remote = g_inputManager ~= nil and g_inputManager.keyMap ~= nil and g_inputManager.keyMap[2] or nil
    local valid = remote ~= nil and remote.cursorCoordinatesAreValid == true
    if valid ~= breakTestPointer then
        print("break test: pointer 2 " .. (valid and "on" or "off"))
        breakTestPointer = valid
    end
    return breakTestUpdateEntities(...)
end
EOF

# "play" is at (320, 390) of the screen, the count 2 at (351, 351).
cat >"$work/plain.input" <<'IN'
50 1 pointer 0 0.741
60 1 buttons a
62 1 buttons none
IN
cat "$work/plain.input" - >"$work/away.input" <<'IN'
1192 1 device none
1799 1 device remote
IN
cat >"$work/two.input" <<'IN'
50 1 pointer 0.097 0.567
60 1 buttons a
62 1 buttons none
662 2 device remote
IN
cat >"$work/home.input" <<'IN'
0 2 device remote
50 1 pointer 0.097 0.567
60 1 buttons a
62 1 buttons none
100 1 pointer -0.5 0.5
100 2 pointer 0.5 0.5
300 1 buttons home
302 1 buttons none
360 1 buttons home
362 1 buttons none
IN

# run NAME FRAMES [more arguments]: a headless run with its own
# configuration and flash root.
run() {
  local name="$1" frames="$2"
  shift 2
  XDG_CONFIG_HOME="$work/$name.config" XDG_DATA_HOME="$work/$name.data" timeout -s KILL 1700 \
    "$game" --disc "$disc" --headless --skip-boot --frames "$frames" --input "$work/$name.input" "$@" \
    >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.status"
}
run plain 2800 &
run away 3400 --dump-frames "$work/away" --dump-every 60 &
run two 3400 --dump-frames "$work/two" --dump-every 60 &
run home 600 &
wait
for name in plain away two home; do
  [ "$(cat "$work/$name.status")" -eq 0 ] || fail "the run $name exited $(cat "$work/$name.status"): $(cat "$work/$name.err")"
  [ "$(grep -vc '^game: running headless' "$work/$name.err")" -eq 0 ] ||
    fail "the run $name reports on standard error: $(cat "$work/$name.err")"
done

# The update of the first line that begins with LINE: the last update number
# printed before it.
update_of() { # NAME LINE
  awk -v line="$2" '/^break test: update / { update = $4 } index($0, line) == 1 { print update; exit }' "$work/$1.out"
}
for name in plain away two; do
  players=1
  [ "$name" = two ] && players=2
  started="$(update_of "$name" "herding: activated")"
  [ "$started" = 62 ] || fail "the run $name's round began in update '$started'"
  grep -qx "lobby: herding for $players player$([ "$players" -gt 1 ] && echo s)" "$work/$name.out" ||
    fail "the run $name's lobby: $(grep '^lobby: herding' "$work/$name.out")"
done
end="$(update_of plain "herding: round over")"
away_end="$(update_of away "herding: round over")"
two_end="$(update_of two "herding: round over")"
if [ -z "$end" ] || [ -z "$away_end" ] || [ -z "$two_end" ]; then
  fail "a round did not end: updates '$end', '$away_end', '$two_end'"
else
  [ "$away_end" -eq $((end + 600)) ] || fail "with remote 1 away the round ended in update $away_end, not $((end + 600))"
  [ "$two_end" -eq $((end + 599)) ] || fail "waiting for remote 2 the round ended in update $two_end, not $((end + 599))"
fi

grep -q '^herding: activated' "$work/home.out" || fail "the run home started no round"
pointer="$(grep '^break test: pointer 2 ' "$work/home.out" | tr '\n' ' ')"
[ "$pointer" = "break test: pointer 2 off break test: pointer 2 on " ] ||
  fail "remote 2's pointer in the round with the HOME menu: $pointer"

# The message: light text inside its rectangle (20, 160, 600, 320) over a
# frame dimmed everywhere else (the round's HUD and chickens are light too).
python3 - "$work" "$(dirname "$0")" <<'PY' || failures=$((failures + 1))
import os, sys
sys.path.insert(0, sys.argv[2])
from frame_png import read_rows


LIGHT = bytes(1 if v >= 160 else 0 for v in range(256))


# Each row's light pixels (all three channels at 160 or more) as 1 bytes.
def light_rows(path):
    rows = read_rows(path)[2]
    return [bytes(map(min, line[0::3], line[1::3], line[2::3])).translate(LIGHT) for line in rows]


def message(rows):
    inside = 0
    for y, row in enumerate(rows):
        if 160 <= y < 480:
            inside += row[20:620].count(1)
            if row[:20].count(1) or row[620:].count(1):
                return False
        elif row.count(1):
            return False
    return inside > 500


def pixels(rows):
    return {(x, y) for y, row in enumerate(rows) for x, v in enumerate(row) if v}


problems = []
shown = {}
for run, first, last in (("away", 1200, 1740), ("two", 120, 660)):
    # The frames of the wait and one on each side of it.
    for frame in range(first - 60, last + 61, 60):
        path = "%s/%s/frame_%06d.png" % (sys.argv[1], run, frame)
        if not os.path.exists(path):
            problems.append("the run %s wrote no frame %d" % (run, frame))
            continue
        rows = light_rows(path)
        waiting = first <= frame <= last
        if message(rows) != waiting:
            problems.append("the run %s's frame %d %s the message" % (run, frame, "lacks" if waiting else "shows"))
        if frame == first:
            shown[run] = pixels(rows)
if not problems:
    # Player 2's message is player 1's but for the number: one glyph's cell.
    differ = shown["away"] ^ shown["two"]
    xs, ys = [x for x, _ in differ], [y for _, y in differ]
    if not differ or max(xs) - min(xs) > 16 or max(ys) - min(ys) > 24:
        problems.append("the two messages differ in %d pixels, not in one glyph" % len(differ))
for problem in problems:
    print("FAIL: " + problem)
sys.exit(1 if problems else 0)
PY

[ "$failures" -eq 0 ] && echo "the round waits for its remotes and ends that much later"
exit "$failures"
