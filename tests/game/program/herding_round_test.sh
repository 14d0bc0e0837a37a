#!/usr/bin/env bash
# A herding round through the program, on a copy of the sample disc whose
# first gamestate is a probe: it loads the herding level with a 4-second
# round (g_herdingSettings) and calls herdingStartRound(2) when activated.
# Remote 1's pointer (the replay) drives a chicken into the first coop;
# remote 3 points at the screen too, but a 2-player round gives it no dog.
# Shows:
# - only players 1 and 2 take part: the dog mask holds remote 1 alone (2 is
#   not connected, 3 is not a player) and the HUD has score lines 1 and 2;
# - the HUD's score lines change in the first frame drawn after the update
#   that prints "herding: score 1" (update PENNED - 1, counted from 0: a
#   run of PENNED - 1 frames has not printed it, and the probe sees
#   g_herdingRound's total change in the update after) and in no other
#   frame of the round;
# - the round ends after 4 s of game time (the first two updates pass none):
#   "herding: round over, score 1" once, in frame OVER - 1 (the probe sees
#   it in the update after), and g_herdingRound says over, total 1, scores
#   1 0 0 0;
# - the round's music plays (the lobby, loaded next door, brings the music
#   project) and the penning clucks;
# - two runs print the same lines and write the same frames and sound, and
#   nothing is reported on standard error.
# Usage: herding_round_test.sh PATH_TO_GAME REPLAY DISC_DIR
set -uo pipefail
game="$1"
replay="$2"
source_disc="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unset ENGINE_DISC_ROOT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

PENNED=195
OVER=242

disc="$work/disc"
cp -r "$source_disc" "$disc"
sed -i 's/initialGamestate = "lobby"/initialGamestate = "herdprobe"/' "$disc/Scripts/levelConfig.lua"
grep -q '"herdprobe"' "$disc/Scripts/levelConfig.lua" || { echo "FAIL: levelConfig.lua names no lobby"; exit 1; }
cat >"$disc/Scripts/gamestates/herdprobe.lua" <<'EOF'
g_herdingSettings = { roundSeconds = 4 }
-- The lobby next door loads the music project, as in the game.
luaGamestate = { entityLists = { "@app:Scripts/levels/herdingLevel.lua" }, neighbouringGamestates = { "lobby" } }
local updates, gameTime, reported, scored = 0, 0, false, false
function luaGamestate:onActivated()
    herdingStartRound(2)
end
local function shown(flag)
    return flag and 0 or 1
end
function luaGamestate:onUpdate(dt)
    -- What the level's last update left (it runs after this).
    if updates == 100 then
        print(string.format("probe: padMask %d, dogs %d %d %d %d, score lines %d %d %d %d", g_level.run.padMask,
            shown(g_level.dog1.hide), shown(g_level.dog2.hide), shown(g_level.dog3.hide), shown(g_level.dog4.hide),
            shown(g_hud.score1.hide), shown(g_hud.score2.hide), shown(g_hud.score3.hide), shown(g_hud.score4.hide)))
    end
    if g_herdingRound.total > 0 and not scored then
        scored = true
        print(string.format("probe: total %d seen in update %d", g_herdingRound.total, updates))
    end
    if g_herdingRound.over and not reported then
        reported = true
        print(string.format("probe: over seen in update %d", updates))
        local s = g_herdingRound.scores
        print(string.format("probe: over after %.3f s, total %d, scores %d %d %d %d", gameTime,
            g_herdingRound.total, s[1], s[2], s[3], s[4]))
    end
    gameTime = gameTime + dt
    updates = updates + 1
    return "continue"
end
EOF

# run NAME FRAMES [more arguments]: a headless run with its own
# configuration and flash root.
run() {
  local name="$1" frames="$2"
  shift 2
  XDG_CONFIG_HOME="$work/$name.config" XDG_DATA_HOME="$work/$name.data" timeout -s KILL 1700 \
    "$game" --disc "$disc" --headless --skip-boot --frames "$frames" --input "$replay" "$@" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.status"
}

run one $((OVER + 2)) --dump-frames "$work/one" --dump-every 1 --audio-out "$work/one.wav" &
run two $((OVER + 2)) --dump-frames "$work/two" --dump-every 1 --audio-out "$work/two.wav" &
run before $((PENNED - 1)) &
wait
for name in one two before; do
  [ "$(cat "$work/$name.status")" -eq 0 ] || fail "the run $name exited $(cat "$work/$name.status"): $(cat "$work/$name.err")"
  [ "$(grep -vc '^game: running headless' "$work/$name.err")" -eq 0 ] ||
    fail "the run $name reports on standard error: $(cat "$work/$name.err")"
done
grep -qx 'probe: padMask 2, dogs 1 0 0 0, score lines 1 1 0 0' "$work/one.out" ||
  fail "players: $(grep '^probe: padMask' "$work/one.out")"
[ "$(grep -c '^herding: score' "$work/one.out")" -eq 1 ] && grep -qx 'herding: score 1' "$work/one.out" ||
  fail "the run did not score once: $(grep '^herding' "$work/one.out")"
! grep -q '^herding: score' "$work/before.out" || fail "scored before frame $PENNED"
[ "$(grep -c '^herding: round over' "$work/one.out")" -eq 1 ] && grep -qx 'herding: round over, score 1' "$work/one.out" ||
  fail "the round's end: $(grep '^herding: round' "$work/one.out")"
grep -qx 'probe: over after 4.000 s, total 1, scores 1 0 0 0' "$work/one.out" ||
  fail "g_herdingRound at the end: $(grep '^probe: over' "$work/one.out")"
grep -qx "probe: total 1 seen in update $PENNED" "$work/one.out" ||
  fail "the score's update: $(grep '^probe: total' "$work/one.out")"
grep -qx "probe: over seen in update $OVER" "$work/one.out" ||
  fail "the round's last update: $(grep '^probe: over seen' "$work/one.out")"
diff -q "$work/one.out" "$work/two.out" >/dev/null || fail "two runs printed different lines: $(diff "$work/one.out" "$work/two.out")"
[ "$(ls "$work/one" | wc -l)" -eq $((OVER + 2)) ] || fail "frames written: $(ls "$work/one" | wc -l)"
diff -rq "$work/one" "$work/two" >/dev/null || fail "two runs wrote different frames"
cmp -s "$work/one.wav" "$work/two.wav" || fail "two runs wrote different sound"

# The sound (1/60 s of it a frame): the round's music is heard in the
# second before the penning, the cluck adds to it in the frames after.
python3 - "$work/one.wav" "$PENNED" <<'PY' || failures=$((failures + 1))
import math, struct, sys

data = open(sys.argv[1], "rb").read()[44:]
samples = struct.unpack("<%dh" % (len(data) // 2), data)
penned = int(sys.argv[2])


def rms(first, last):
    part = samples[first * 1600:last * 1600]
    return math.sqrt(sum(v * v for v in part) / max(1, len(part))) / 32768


music, before, cluck = rms(penned - 60, penned - 1), rms(penned - 10, penned - 5), rms(penned - 1, penned + 4)
if music < 0.05 or cluck < before + 0.05:
    print("FAIL: music %.3f in the second before the penning, %.3f then %.3f round it" % (music, before, cluck))
    sys.exit(1)
PY

# The score lines of the HUD (the team's and the players', below the time
# left) in every frame of the round from frame 1 (frame N of the dump,
# counted from 0, shows what updates 0 to N - 1 left; frame 0 is drawn
# before the level's first update): they change from frame PENNED - 1 to
# PENNED, the first frame drawn after the update that printed the score,
# and nowhere else.
python3 - "$work/one" "$(dirname "$0")" "$PENNED" "$OVER" <<'PY' || failures=$((failures + 1))
import sys
sys.path.insert(0, sys.argv[2])
from frame_png import read_rows

penned, over = int(sys.argv[3]), int(sys.argv[4])
BOX = (424, 44, 634, 118)


def lines(number):
    rows = read_rows(sys.argv[1] + "/frame_%06d.png" % number)[2]
    return [row[3 * BOX[0]:3 * BOX[2]] for row in rows[BOX[1]:BOX[3]]]


# Frame 0 is drawn before the level's first update.
changes = []
previous = lines(1)
for number in range(2, over + 2):
    current = lines(number)
    if current != previous:
        changes.append(number)
    previous = current
if changes != [penned]:
    print("FAIL: the HUD's score lines changed in the frames %s, not in frame %d alone" % (changes, penned))
    sys.exit(1)
PY

[ "$failures" -eq 0 ] && echo "1 passed, 0 failed" || { echo "0 passed, 1 failed"; exit 1; }
