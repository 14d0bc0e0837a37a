#!/usr/bin/env python3
"""Writes an input replay (platform/kpad/FORMAT.md) from a session script.

A session script says what the players do, in order, with a cursor frame
that each statement starts at:

    # a comment runs to the end of the line
    length N                  the session lasts N updates (written as the
                              replay's "# length N" line, which the tests run)
    at FRAME                  the cursor goes to update FRAME (from 0)
    wait N                    the cursor moves N updates on
    R device KIND             remote R (1 to 4) becomes KIND (none, remote, ...)
    R press BUTTONS [for N]   R holds BUTTONS ("a", "2", "b+a", ...) from the
                              cursor for N updates (2 by default)
    R pointer X Y | off       R points at X, Y (-1 to 1) from the cursor
    R path every K            R's pointer follows the lines below, one point
      X Y [xN]                  every K updates from the cursor (xN: the point
      ...                       N times); the cursor ends after the last
    end                       the end of a path

Usage: make_session.py SCRIPT [REPLAY]  (standard output without REPLAY)
       make_session.py --check SCRIPT REPLAY  (status 1 unless REPLAY is
                                               SCRIPT's replay)
"""
import sys


def fail(path, number, why):
    sys.exit("%s:%d: %s" % (path, number, why))


def compile_script(path, need_length=True):
    events = []  # (frame, order, text)
    cursor = 0
    length = None
    path_of = None  # (remote, every) inside a path block
    with open(path, encoding="utf-8") as source:
        lines = source.read().splitlines()
    for number, raw in enumerate(lines, 1):
        words = raw.split("#", 1)[0].split()
        if not words:
            continue

        def event(frame, text):
            events.append((frame, len(events), text))

        if path_of is not None:
            if words == ["end"]:
                path_of = None
                continue
            remote, every = path_of
            times = 1
            if len(words) == 3 and words[2].startswith("x"):
                times = int(words[2][1:])
                words = words[:2]
            if len(words) != 2 or times < 1:
                fail(path, number, "a path point is X Y [xN]")
            x, y = (float(w) for w in words)
            for _ in range(times):
                event(cursor, "%d pointer %.4f %.4f" % (remote, x, y))
                cursor += every
            continue
        if words[0] == "length" and len(words) == 2:
            length = int(words[1])
            continue
        if words[0] == "at" and len(words) == 2:
            frame = int(words[1])
            if frame < cursor:
                fail(path, number, "at %d goes back from %d" % (frame, cursor))
            cursor = frame
            continue
        if words[0] == "wait" and len(words) == 2:
            cursor += int(words[1])
            continue
        try:
            remote = int(words[0])
        except ValueError:
            fail(path, number, "unknown statement: %s" % raw.strip())
        if not 1 <= remote <= 4 or len(words) < 2:
            fail(path, number, "a remote is 1 to 4, then what it does")
        verb, rest = words[1], words[2:]
        if verb == "device" and len(rest) == 1:
            event(cursor, "%d device %s" % (remote, rest[0]))
        elif verb == "press" and len(rest) in (1, 3) and (len(rest) == 1 or rest[1] == "for"):
            hold = int(rest[2]) if len(rest) == 3 else 2
            event(cursor, "%d buttons %s" % (remote, rest[0]))
            event(cursor + hold, "%d buttons none" % remote)
        elif verb == "pointer" and rest == ["off"]:
            event(cursor, "%d pointer off" % remote)
        elif verb == "pointer" and len(rest) == 2:
            event(cursor, "%d pointer %.4f %.4f" % (remote, float(rest[0]), float(rest[1])))
        elif verb == "path" and len(rest) == 2 and rest[0] == "every":
            path_of = (remote, int(rest[1]))
        else:
            fail(path, number, "cannot read: %s" % raw.strip())
    if path_of is not None:
        fail(path, len(lines), "a path without its end")
    events.sort()
    if need_length and (length is None or (events and events[-1][0] >= length)):
        fail(path, len(lines), "the session needs a length past its last change")
    head = ["# length %d" % length] if length is not None else []
    return head + ["%d %s" % (frame, text) for frame, _, text in events]


def replay_text(script):
    text = "# Written by tests/sessions/make_session.py from %s: edit that, not this.\n" % (
        script.rsplit("/", 1)[-1])
    return text + "\n".join(compile_script(script)) + "\n"


def main():
    if len(sys.argv) == 2 and sys.argv[1] in ("-h", "--help"):
        print(__doc__)
        return
    if len(sys.argv) == 4 and sys.argv[1] == "--check":
        with open(sys.argv[3], encoding="utf-8") as replay:
            if replay.read() != replay_text(sys.argv[2]):
                sys.exit("%s is not the replay of %s: run make_session.py %s %s" % (
                    sys.argv[3], sys.argv[2], sys.argv[2], sys.argv[3]))
        return
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    text = replay_text(sys.argv[1])
    if len(sys.argv) == 3:
        with open(sys.argv[2], "w", encoding="utf-8") as out:
            out.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
