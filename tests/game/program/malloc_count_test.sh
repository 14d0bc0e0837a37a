#!/usr/bin/env bash
# Counts the C library's allocations, on every thread (the audio mixer's
# too), in one headless run of the sample disc through the lobby, a herding
# round with its music and the score screen: none in 600 frames of each
# after it has loaded. The run replays A on the lobby's "play" prompt for a
# round of two players; its disc is a copy whose round lasts 14 seconds and
# whose score screen shows for 12 (not 45 and 5), so that each screen has
# its 600 frames:
#   lobby   frames    1 to  600 (current before frame 0, its music playing)
#   round   frames  760 to 1359 (A at 610: the round from frame 612 to about
#                                1452, its music from about 733)
#   scores  frames 1500 to 2099 (from about 1453 to 2173)
# The flow's lines are checked, so that the frames are the screens named,
# and every second of the round's frames is heard louder than the lobby's
# hum alone (the round's music).
# Usage: malloc_count_test.sh PATH_TO_GAME PATH_TO_COUNTER DISC
set -uo pipefail
game="$1"
counter="$2"
source_disc="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data"
unset ENGINE_DISC_ROOT

disc="$work/disc"
cp -r "$source_disc" "$disc"
sed -i '1i g_herdingSettings = { roundSeconds = 14 }' "$disc/Scripts/gamestates/herding.lua"
sed -i 's/^local SHOWN_SECONDS = 5$/local SHOWN_SECONDS = 12/' "$disc/Scripts/gamestates/score.lua"
grep -q '^local SHOWN_SECONDS = 12$' "$disc/Scripts/gamestates/score.lua" ||
  { echo "FAIL: score.lua sets no SHOWN_SECONDS"; exit 1; }
cat >"$work/round.input" <<'IN'
0 2 device remote
600 1 pointer 0 0.741
610 1 buttons a
612 1 buttons none
650 1 pointer off
IN

# Preloaded into the game alone, not into timeout.
timeout -s KILL 1700 env MALLOC_COUNT_FILE="$work/counts" LD_PRELOAD="$counter" \
  "$game" --headless --skip-boot --disc "$disc" --frames 2101 --input "$work/round.input" \
  --audio-out "$work/sound.wav" >"$work/out" 2>"$work/err" ||
  { echo "FAIL: the run exited $?: $(cat "$work/err")"; exit 1; }

flow="$(grep -E '^(lobby|herding|score): (activated|deactivated|round over)' "$work/out" |
  sed 's/ after .*//; s/, score [0-9]*$//')"
expected="lobby: activated
lobby: deactivated
herding: activated
herding: round over
herding: deactivated
score: activated"
[ "$flow" = "$expected" ] || { echo "FAIL: the run's flow:"; echo "$flow"; exit 1; }

python3 - "$work/counts" "$work/sound.wav" <<'PY'
import array, math, sys

counts = {}
for line in open(sys.argv[1]):
    frame, every, mixer = line.split()
    counts[frame] = (int(every), int(mixer))
if "2100" not in counts:
    sys.exit("FAIL: the counter heard %d frames begin, not 2,101" % (len(counts) - 1))
problems = []
# The counter sees the start-up's allocations, or it counted nothing at all.
if counts["0"][0] == 0:
    problems.append("the counter saw no allocation before the first frame")
for screen, first, last in (("the lobby", 1, 600), ("the herding round", 760, 1359), ("the score screen", 1500, 2099)):
    before, after = counts[str(first)], counts[str(last + 1)]
    made = after[0] - before[0]
    print("%s, frames %d to %d: %d C-library allocations, %d of them on the audio mixer's thread"
          % (screen, first, last, made, after[1] - before[1]))
    if made:
        frame = next(f for f in range(first, last + 1) if counts[str(f + 1)][0] > counts[str(f)][0])
        problems.append("%s allocates (first in frame %d)" % (screen, frame))
# The round's music: every second of its frames louder (RMS of full scale)
# than the lobby's hum, next door, alone (0.03). A frame is 800 stereo
# 16-bit frames of sound after the WAV's 44-byte header.
with open(sys.argv[2], "rb") as wav:
    wav.seek(44 + 760 * 3200)
    sound = array.array("h", wav.read(600 * 3200))
if sys.byteorder != "little":
    sound.byteswap()
second = 60 * 1600
quietest = min(math.sqrt(sum(s * s for s in sound[at:at + second]) / second) / 32768
               for at in range(0, 600 * 1600, second))
print("the round's quietest second: RMS %.4f" % quietest)
if quietest <= 0.1:
    problems.append("the round's music is not heard")
for p in problems:
    print("FAIL: " + p)
sys.exit(1 if problems else 0)
PY
status=$?
[ "$status" -eq 0 ] && echo "PASS"
exit "$status"
