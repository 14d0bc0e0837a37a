#!/usr/bin/env python3
"""Finds a pointer path that pens a chicken, for a session script.

Nobody can play the session by hand here, so the herding part of it is
found by steering: the program runs the session (make_session.py) up to a
frame, a copy of the disc whose herding level prints where its chickens
are tells where the chosen chicken stands, and the remote's pointer is
moved behind it, on the line from the coop's door through the chicken, for
the next few frames; then again from the start, until the score goes up.
The path comes out as a `path` block to paste into the script. Run it
again when the level or anything before the herding game changes.

Usage: steer.py GAME SCRIPT REMOTE COOP FROM [MAX_FRAMES]
  GAME       the program (build/game/game)
  SCRIPT     the session script; its own lines for REMOTE must end before FROM
  REMOTE     1 to 4: whose dog herds
  COOP       1 or 2: the coop to pen the chicken in
  FROM       the update at which the path begins (in the herding game)
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_session import compile_script  # noqa: E402

DISC = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "disc")
# Screen pixels of the middle of each coop's hut: the dog keeps the chicken
# on the line to it, up the ramp and through the door.
HUTS = {1: (190.5, 102.0), 2: (265.0, 102.0)}
# Screen pixels of each coop's entrance (the circle at the foot of its
# ramp): a chicken further down than this is driven to it first, since the
# line from far out on the field to the hut runs into the building's wall.
ENTRANCES = {1: (190.5, 202.0), 2: (265.0, 202.0)}
BELOW_ENTRANCE = 12.0
# Chickens below this line are out on the field (the doors' entrances end
# above it).
FIELD_TOP = 220.0
BEHIND = 40.0      # pixels from the chicken to the dog
STEP = 10.0        # the most a pointer moves per point
EVERY = 2          # updates between points
POINTS = 6         # points decided per run

HOOK = """
-- Added by tests/sessions/steer.py to a copy of the disc: where the chickens are.
local steerUpdate = updateEntities
function updateEntities(dt, paused)
    steerUpdate(dt, paused)
    local details = g_level.run.featherParticleEmittersDetails
    local line = "steer:"
    for i = 1, 8 do
        local chicken = details ~= nil and details["Feathers_" .. i] or nil
        if chicken ~= nil and chicken.position2D ~= nil then
            line = line .. string.format(" %d %.2f %.2f", i, chicken.position2D.x, chicken.position2D.y)
        end
    end
    print(line)
end
"""


def run(game, disc, work, lines, frames):
    replay = os.path.join(work, "steer.replay")
    with open(replay, "w") as out:
        out.write("\n".join(lines) + "\n")
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_DATA_HOME=os.path.join(work, "data"))
    shutil.rmtree(os.path.join(work, "data"), ignore_errors=True)
    result = subprocess.run([game, "--disc", disc, "--headless", "--frames", str(frames), "--input", replay],
                            env=env, capture_output=True, text=True, check=False)
    if result.returncode != 0:
        sys.exit("the program exited %d: %s" % (result.returncode, result.stderr))
    chickens, score = {}, 0
    for line in result.stdout.splitlines():
        if line.startswith("steer:"):
            words = line.split()[1:]
            chickens = {int(words[i]): (float(words[i + 1]), float(words[i + 2])) for i in range(0, len(words), 3)}
        match = re.match(r"herding: score (\d+)$", line)
        if match:
            score = int(match.group(1))
    return chickens, score


def main():
    if len(sys.argv) not in (6, 7):
        sys.exit(__doc__)
    game, script, remote, coop, start = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5])
    limit = int(sys.argv[6]) if len(sys.argv) == 7 else 600
    door = HUTS[coop]
    base = compile_script(script, need_length=False)
    work = tempfile.mkdtemp()
    try:
        disc = os.path.join(work, "disc")
        shutil.copytree(DISC, disc, ignore=shutil.ignore_patterns("source"))
        with open(os.path.join(disc, "Scripts", "levels", "herdingLevel.lua"), "a") as level:
            level.write(HOOK)
        chickens, first_score = run(game, disc, work, base, start)
        if not chickens:
            sys.exit("no chickens at update %d: is the herding game on?" % start)
        # Penned chickens keep their place in the hut.
        free = [i for i in chickens if chickens[i][1] > FIELD_TOP]
        if not free:
            sys.exit("no chicken out on the field at update %d" % start)
        target = min(free, key=lambda i: math.dist(chickens[i], door))
        print("# chicken %d at %.0f, %.0f; the score before: %d" % ((target,) + chickens[target] + (first_score,)),
              file=sys.stderr)
        path = []
        pointer = None
        score = first_score
        while score == first_score and len(path) * EVERY < limit:
            frame = start + len(path) * EVERY
            if path:
                chickens, score = run(game, disc, work, base + [
                    "%d %d pointer %.4f %.4f" % (start + i * EVERY, remote, x / 320 - 1, y / 224 - 1)
                    for i, (x, y) in enumerate(path)], frame)
            if score != first_score or target not in chickens:
                break
            cx, cy = chickens[target]
            aim = ENTRANCES[coop] if cy > ENTRANCES[coop][1] + BELOW_ENTRANCE else door
            away = math.dist((cx, cy), aim) or 1.0
            want = (cx + BEHIND * (cx - aim[0]) / away, cy + BEHIND * (cy - aim[1]) / away)
            want = (min(max(want[0], 1.0), 639.0), min(max(want[1], 1.0), 447.0))
            if pointer is None:
                pointer = want
            for _ in range(POINTS):
                gap = math.dist(pointer, want)
                if gap > STEP:
                    pointer = (pointer[0] + (want[0] - pointer[0]) * STEP / gap,
                               pointer[1] + (want[1] - pointer[1]) * STEP / gap)
                else:
                    pointer = want
                path.append(pointer)
            print("# update %d: chicken at %.0f, %.0f, pointer to %.0f, %.0f" % (frame, cx, cy, *pointer),
                  file=sys.stderr)
        penned = start + len(path) * EVERY
        print("# steer.py: remote %d pens chicken %d in coop %d by update %d (score %d)"
              % (remote, target, coop, penned, score))
        print("at %d" % start)
        print("%d path every %d" % (remote, EVERY))
        previous, times = None, 0
        rows = []
        for x, y in path:
            point = "%.4f %.4f" % (x / 320 - 1, y / 224 - 1)
            if point == previous:
                times += 1
                rows[-1] = "  %s x%d" % (point, times)
            else:
                previous, times = point, 1
                rows.append("  " + point)
        print("\n".join(rows))
        print("end")
        return 0 if score != first_score else 1
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
