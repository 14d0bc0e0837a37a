#!/usr/bin/env bash
# The studio's host through the program, every frame dumped: the chest moves
# with the breathing, the eyelids cover the eyes only in short blinks (the
# first one at the studio's first update), the mouth opens and closes with
# the welcome line's key frames in the speech data within one frame, the
# line's sound is heard over the music while the mouth moves, and a second
# run gives the same frames and the same sound.
# Usage: studio_host_test.sh PATH_TO_GAME REPLAY DISC_DIR SPEECH_DATA
# (SPEECH_DATA: the disc's speech.bin of the language the runs use; their
# settings are new, so the default language, English.)
set -uo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# run NAME: 300 frames of the replay, every frame dumped, into $work/NAME.
run() {
  mkdir -p "$work/$1"
  XDG_CONFIG_HOME="$work/$1.config" XDG_DATA_HOME="$work/$1.data" timeout -s KILL 1700 \
    "$GAME" --disc "$DISC" --headless --skip-boot --frames 300 --input "$REPLAY" \
    --dump-frames "$work/$1" --dump-every 1 --audio-out "$work/$1.wav" >"$work/$1.out" 2>"$work/$1.err"
  echo $? >"$work/$1.status"
}

GAME="$1"
REPLAY="$2"
DISC="$3"
run first &
run again &
wait
for name in first again; do
  status="$(cat "$work/$name.status")"
  [ "$status" -eq 0 ] || { echo "FAIL: the run $name exited $status: $(cat "$work/$name.err")"; failures=1; }
done
[ "$failures" -eq 0 ] || exit 1
diff -r -q "$work/first" "$work/again" >/dev/null || { echo "FAIL: the two runs dumped different frames"; failures=1; }
cmp -s "$work/first.wav" "$work/again.wav" || { echo "FAIL: the two runs wrote different sound"; failures=1; }

python3 - "$work/first" "$(dirname "$0")" "$4" <<'PY' || failures=1
import math
import struct
import sys
import wave

sys.path.insert(0, sys.argv[2])
from frame_png import read_rows

FRAMES = 300
# The studio is on screen from frame 36 of the replay (button 1 at frame 30).
FIRST = 40
SKIN = (236, 188, 150)
LID = (90, 60, 150)
# Screen areas through the studio camera: the mouth between the lips, both
# eyes, the chest's left edge on one row.
MOUTH = (300, 95, 345, 118)
EYES = (290, 60, 360, 95)
CHEST_ROW = 155


def near(p, colour, tolerance):
    return all(abs(p[i] - colour[i]) <= tolerance for i in range(3))


def pixels(rows, box):
    for y in range(box[1], box[3]):
        for x in range(box[0], box[2]):
            yield tuple(rows[y][3 * x:3 * x + 3])


mouth_open, lids, chest = [], [], []
for frame in range(FRAMES):
    rows = read_rows("%s/frame_%06d.png" % (sys.argv[1], frame), CHEST_ROW + 1)[2]
    # Any pixel of the mouth area that is not skin: the opening, or its
    # filtered edge when the jaw drops less than a pixel.
    mouth_open.append(any(not near(p, SKIN, 20) for p in pixels(rows, MOUTH)))
    lids.append(sum(1 for p in pixels(rows, EYES) if near(p, LID, 25)))
    row = rows[CHEST_ROW]
    chest.append(next((x for x in range(200, 440) if row[3 * x + 2] > 150 and row[3 * x] < 80), None))

failed = False
studio = range(FIRST, FRAMES)
if any(chest[f] is None for f in studio) or len(set(chest[f] for f in studio)) < 2:
    print("FAIL: the chest does not move (its left edge on row %d: %s)" % (CHEST_ROW, chest[FIRST:]))
    failed = True

# Blinks: runs of frames with lid colour over the eyes, each short, the first
# within the studio's first frames.
blinks, start = [], None
for f in range(FIRST - 4, FRAMES):
    if lids[f] and start is None:
        start = f
    if not lids[f] and start is not None:
        blinks.append((start, f))
        start = None
if not blinks or blinks[0][0] > FIRST or any(end - begin > 12 for begin, end in blinks):
    print("FAIL: the lids are not over the eyes in short blinks from the first update: %s" % blinks)
    failed = True
if sum(end - begin for begin, end in blinks) > (FRAMES - FIRST) // 4:
    print("FAIL: the lids cover the eyes too long: %s" % blinks)
    failed = True

# The line's key frames from the speech data (entities/anims/FORMAT.md):
# records of a NUL-ended name, two count bytes (byte 0 + 255 x byte 1) and
# the key frames, each an entry count and (signed phoneme index, strength)
# pairs; a later line of a name hides an earlier one. A key frame opens the
# mouth when it holds a phoneme of the 40 at a strength above 0 that is not
# one of the closed-lipped "m", "p", "b" (the viseme M in the studio's
# table). The line starts 0.05 s into its first frame.
PHONEMES = ["AA", "AH", "h", "AO", "AW", "OW", "OY", "UH", "UW", "EH", "AE", "IH", "AY", "EY",
            "IY", "y", "ER", "r", "l", "w", "m", "p", "b", "n", "NG", "DH", "d", "t",
            "z", "ZH", "s", "k", "g", "TH", "CH", "j", "SH", "f", "v", "x"]
CLOSED = {"m", "p", "b"}
LINE = "host_welcome"


def speech_lines(path):
    data = open(path, "rb").read()
    lines, p = {}, 0
    while p < len(data):
        end = data.index(b"\0", p)
        name = data[p:end].decode("latin-1").lower()
        p = end + 1
        count = data[p] + 255 * data[p + 1]
        p += 2
        frames = []
        for _ in range(count):
            n = data[p]
            frames.append([(struct.unpack("b", data[p + 1 + 2 * e:p + 2 + 2 * e])[0], data[p + 2 + 2 * e])
                           for e in range(n)])
            p += 1 + 2 * n
        lines[name] = frames
    return lines


frames = speech_lines(sys.argv[3]).get(LINE)
if not frames:
    print("FAIL: the speech data %s holds no line %s" % (sys.argv[3], LINE))
    sys.exit(1)
keys = len(frames)


def key_open(k):
    return any(0 <= i < len(PHONEMES) and strength > 0 and PHONEMES[i] not in CLOSED for i, strength in frames[k])


def schedule(line_start):
    out = []
    for f in range(FRAMES):
        k = math.floor((f - line_start) / 60.0 * 30 + 0.05 * 30 + 1e-6) if f >= line_start else -1
        out.append(0 <= k < keys and key_open(k))
    return out


def misses(expected):
    return [f for f in studio if not any(mouth_open[f] == expected[g] for g in (f - 1, f, f + 1) if 0 <= g < FRAMES)]


best = min(range(FIRST, FRAMES - 60), key=lambda s: len(misses(schedule(s))))
wrong = misses(schedule(best))
if wrong or not any(mouth_open[f] for f in studio) or all(mouth_open[f] for f in studio):
    print("FAIL: the mouth does not follow the line's key frames within a frame (best start %d, frames %s)" % (best, wrong))
    print("".join("1" if o else "0" for o in mouth_open[FIRST:]))
    failed = True

# The line's sound over the music: louder while the line plays than in the
# second before it.
audio = wave.open(sys.argv[1] + ".wav")
channels, rate = audio.getnchannels(), audio.getframerate()
samples = struct.unpack("<%dh" % (audio.getnframes() * channels), audio.readframes(audio.getnframes()))


def rms(first_frame, last_frame):
    part = samples[int(first_frame / 60 * rate) * channels:int(last_frame / 60 * rate) * channels]
    return math.sqrt(sum(v * v for v in part) / max(1, len(part))) / 32768


during, before = rms(best, best + keys * 2), rms(max(FIRST, best - 60), best)
if not (during > 0.01 and during > 1.5 * before):
    print("FAIL: the line is not heard: RMS %.4f while it plays, %.4f in the second before" % (during, before))
    failed = True
sys.exit(1 if failed else 0)
PY
exit "$failures"
