#!/usr/bin/env bash
# The sample disc's sound through the program, as a user runs it: a headless
# run of 300 frames with --audio-out writes 1/60 s of sound a frame (800
# stereo frames at 48 kHz), silent until the lobby's level first updates its
# sound entities and heard in every second from then on (the title music,
# the hum at the marker); a second run writes the same sound (its 300
# frames against the first 300 of the long run); a replayed press of A at
# update 100 starts the click within a frame of the press; while a replayed
# HOME holds the home-button menu open (frames 130 to 169, B closing it)
# the output is silent, and only then.
# Usage: audio_program_test.sh GAME DISC_DIR
set -uo pipefail
game="$1"
disc="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
# The profile saves go to the run's own flash root.
export XDG_DATA_HOME="$work/data"
unset ENGINE_DISC_ROOT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Past the boot (--skip-boot) the lobby's level is loaded before the first
# frame and first updates in frame 0, the frame its sound begins.
lobby_start=0
frames=300
timeout -s KILL 1700 "$game" --disc "$disc" --headless --skip-boot --frames "$frames" --audio-out "$work/out1.wav" \
  >"$work/out1" 2>"$work/err1" || fail "the long run exited $?: $(cat "$work/err1")"
timeout -s KILL 1700 "$game" --disc "$disc" --headless --skip-boot --frames 300 --audio-out "$work/out2.wav" \
  >"$work/out2" 2>"$work/err2" || fail "the second run exited $?: $(cat "$work/err2")"
cmp -s -n $((300 * 3200)) <(tail -c +45 "$work/out1.wav") <(tail -c +45 "$work/out2.wav") ||
  fail "two runs wrote different sound"

# The press of A at update 100, nothing else, against a replay that presses
# nothing before it (a replayed remote is not the default one: both runs
# replay). The second opens the home-button menu at 130 and closes it at 170.
printf '100 1 buttons a\n102 1 buttons none\n' >"$work/press.input"
printf '102 1 buttons none\n130 1 buttons home\n132 1 buttons none\n170 1 buttons b\n172 1 buttons none\n' \
  >"$work/still.input"
timeout -s KILL 1700 "$game" --disc "$disc" --headless --skip-boot --frames 200 --input "$work/press.input" \
  --audio-out "$work/press.wav" >"$work/out3" 2>"$work/err3" || fail "the run with a press exited $?"
timeout -s KILL 1700 "$game" --disc "$disc" --headless --skip-boot --frames 200 --input "$work/still.input" \
  --audio-out "$work/still.wav" >"$work/out4" 2>"$work/err4" || fail "the run without a press exited $?"
grep -q '^lobby: A pressed on remote 1$' "$work/out3" || fail "the lobby saw no press: $(cat "$work/out3")"

# RMS (full scale 1) of each 1/60 s frame, by python3 (no sox needed).
python3 - "$work/out1.wav" "$work/press.wav" "$frames" "$lobby_start" "$work/still.wav" >"$work/report" <<'PY' || fail "$(cat "$work/report")"
import math, struct, sys

def samples(path):
    data = open(path, "rb").read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", path
    return struct.unpack("<%dh" % ((len(data) - 44) // 2), data[44:])

per_frame = 800 * 2
run, press, frames = samples(sys.argv[1]), samples(sys.argv[2]), int(sys.argv[3])
still = samples(sys.argv[5])
lobby_start = int(sys.argv[4])
problems = []
if len(run) != frames * per_frame:
    problems.append("%d samples for %d frames" % (len(run), frames))
first = next((i for i, s in enumerate(run) if s != 0), None)
if first is None:
    problems.append("the whole run is silent")
else:
    start = first // per_frame
    print("sound begins at frame %d" % start)
    if start != lobby_start:
        problems.append("the sound begins at frame %d, the lobby at %d" % (start, lobby_start))
    # Every second from the lobby's start on is heard.
    for second in range((frames - start) // 60):
        chunk = run[(start + 60 * second) * per_frame:(start + 60 * second + 60) * per_frame]
        rms = math.sqrt(sum(s * s for s in chunk) / len(chunk)) / 32768
        if rms <= 0.01:
            problems.append("second %d after the start: RMS %.4f" % (second, rms))
            break
# The press: the same sound as without it until the click starts.
diff = next((i for i in range(min(len(press), len(still))) if press[i] != still[i]), None)
if diff is None:
    problems.append("the press changed nothing")
else:
    print("the click starts at frame %d" % (diff // per_frame))
    if not 100 <= diff // per_frame <= 101:
        problems.append("the click starts at frame %d, the press was at 100" % (diff // per_frame))
# The menu: silent exactly while it is open, heard before and after.
menu_open, menu_closed = 130, 170
silent = [f for f in range(len(still) // per_frame) if not any(still[f * per_frame:(f + 1) * per_frame])]
print("silent frames with the menu: %s" % (("%d to %d" % (silent[0], silent[-1])) if silent else "none"))
if silent != list(range(menu_open, menu_closed)):
    problems.append("silent frames %s, the menu open from %d to %d" % (silent, menu_open, menu_closed - 1))
for p in problems:
    print(p)
sys.exit(1 if problems else 0)
PY
cat "$work/report"
[ "$failures" -eq 0 ] || exit 1
echo "ok"
