#!/usr/bin/env bash
# Visits give back what they take: one headless run of the sample disc goes
# from the lobby to the studio (1, then B) thirty times, to the arena (+; it
# comes back by itself after three seconds) thirty times, and into thirty
# herding rounds (2, then B half a second in), with the memory report
# (--memory-report) before every 20th frame. Shows:
# - no allocation is refused, and nothing reports an error or a warning;
# - each visit happens: the studio is loaded, shown and unloaded thirty
#   times (it is loaded only when asked for), the arena and the rounds are
#   shown thirty times each;
# - every report shows each heap's peak at least as high as its use and no
#   negative count of blocks in use;
# - after the last visit of each kind every heap holds what it held after the
#   first: the report's used kilobytes alike, but for the Lua heaps, where a
#   script's live values differ by a few hundred bytes from moment to moment
#   (one kilobyte either way), and the particle effects' heap, which holds
#   the lobby's living particles (no more than the most it held while the
#   lobby ran before the visits); and the sound middleware's memory within a
#   kilobyte (it keeps event instances for reuse once made, 256 bytes each:
#   the first round that pens a chicken, by chance, needs one more).
# The lobby runs for the first 400 frames, long enough for its host to say
# its line and play its greeting, so that the values its script keeps for the
# host exist before the first visit.
# Usage: level_visits_test.sh PATH_TO_GAME DISC_DIR
set -uo pipefail
game="$1"
disc="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data"
unset ENGINE_DISC_ROOT

VISITS=30
LOBBY=400       # frames in the lobby before the first visit
STUDIO=60       # a studio visit: 1 at its first frame, B 20 frames later
ARENA=200       # an arena visit: + at its first frame, back by itself
ROUND=60        # a round: 2 at its first frame, B 30 frames later
EVERY=20        # frames between memory reports
studio_at=$LOBBY
arena_at=$((studio_at + VISITS * STUDIO))
round_at=$((arena_at + VISITS * ARENA))
end=$((round_at + VISITS * ROUND))

# The replay (platform/kpad/FORMAT.md): each button held for two frames.
for ((k = 0; k < VISITS; ++k)); do
  at=$((studio_at + k * STUDIO))
  printf '%d 1 buttons 1\n%d 1 buttons none\n%d 1 buttons b\n%d 1 buttons none\n' \
    $at $((at + 2)) $((at + 20)) $((at + 22))
done >"$work/visits.input"
for ((k = 0; k < VISITS; ++k)); do
  at=$((arena_at + k * ARENA))
  printf '%d 1 buttons plus\n%d 1 buttons none\n' $at $((at + 2))
done >>"$work/visits.input"
for ((k = 0; k < VISITS; ++k)); do
  at=$((round_at + k * ROUND))
  printf '%d 1 buttons 2\n%d 1 buttons none\n%d 1 buttons b\n%d 1 buttons none\n' \
    $at $((at + 2)) $((at + 30)) $((at + 32))
done >>"$work/visits.input"

timeout -s KILL 1700 "$game" --disc "$disc" --headless --skip-boot --frames $((end + 1)) --log debug \
  --memory-report $EVERY --input "$work/visits.input" >"$work/out" 2>"$work/err" ||
  { echo "FAIL: the run exited $?: $(grep -v '^game: \(---\|HEAP\|Overall\|Most\)' "$work/err" | tail -5)"; exit 1; }

python3 - "$work/out" "$work/err" "$VISITS" "$LOBBY" "$EVERY" \
  "studio:$studio_at:$STUDIO" "arena:$arena_at:$ARENA" "round:$round_at:$ROUND" <<'PY'
import re, sys

out, err, visits, lobby, every = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
kinds = [(name, int(start), int(length)) for name, start, length in (a.split(":") for a in sys.argv[6:])]
problems = []

# Standard error: the reports by frame, and the lines that tell of a fault.
reports = {}
report = None
figures = {}
for line in open(err, errors="replace"):
    line = line[len("game: "):] if line.startswith("game: ") else line
    if re.search(r"Failed to allocate|outOfMemoryCallback|^ERROR|^WARNING", line):
        fault = "standard error: " + line.strip()
        if fault not in problems:
            problems.append(fault)
    title = re.match(r"---- CURRENT MEMORY ---- (frame (\d+) ----)?", line)
    if title:
        # Another report (out of memory) is nobody's frame's.
        report = reports.setdefault(int(title.group(2)), {}) if title.group(1) else None
        continue
    heap = re.match(r"(.{24})  +(-?\d+)  +-?\d+  +-?\d+  +(-?\d+)  +-?\d+  -  +(-?\d+)$", line.rstrip("\n"))
    if heap and report is not None:
        name, used, peak, allocs = heap.group(1).strip(), int(heap.group(2)), int(heap.group(3)), int(heap.group(4))
        report.setdefault(name, []).append(used)
        # The first report that shows it, once for each heap.
        if peak < used:
            figures.setdefault(name + " peak", "%s: a peak of %d KB below its use of %d KB" % (name, peak, used))
        if allocs < 0:
            figures.setdefault(name + " allocs", "%s: %d blocks in use" % (name, allocs))
    sound = re.match(r"Overall memory used = (\d+)", line)
    if sound and report is not None:
        report["sound (bytes)"] = [int(sound.group(1))]

problems += figures.values()

# Standard output: the visits.
said = open(out).read().splitlines()
for line, times in (("studio: created", visits), ("studio: activated", visits), ("studio: destroyed", visits),
                    ("arena: activated", visits), ("herding: activated", visits), ("herding: deactivated", visits)):
    if said.count(line) != times:
        problems.append("%d lines %r, not %d" % (said.count(line), line, times))

def frame_report(frame):
    if frame not in reports or not reports[frame]:
        problems.append("no memory report before frame %d" % frame)
        return {}
    return reports[frame]

particles = "QuembraMemory"
particles_most = max(frame_report(f).get(particles, [0])[0] for f in range(every, lobby + 1, every))
for name, start, length in kinds:
    first, last = frame_report(start + length), frame_report(start + visits * length)
    print("%s: heaps after the first visit (frame %d) and after the last (frame %d)" %
          (name, start + length, start + visits * length))
    for heap in sorted(set(first) | set(last)):
        a, b = first.get(heap, []), last.get(heap, [])
        print("  %-24s %s -> %s" % (heap, a, b))
        if len(a) != len(b):
            problems.append("%s: the heaps named %r come and go" % (name, heap))
        elif heap == particles:
            if b[0] > particles_most:
                problems.append("%s: %s holds %d KB, more than the lobby's most before the visits (%d KB)" %
                                (name, heap, b[0], particles_most))
        elif (heap.startswith("Lua") and heap.endswith("Allocs")) or heap == "sound (bytes)":
            slack = 1024 if heap == "sound (bytes)" else 1
            if any(abs(x - y) > slack for x, y in zip(a, b)):
                problems.append("%s: %s went from %s to %s" % (name, heap, a, b))
        elif a != b:
            problems.append("%s: %s went from %s KB to %s KB" % (name, heap, a, b))
for p in problems:
    print("FAIL: " + p)
sys.exit(1 if problems else 0)
PY
status=$?
[ "$status" -eq 0 ] && echo "PASS"
exit "$status"
