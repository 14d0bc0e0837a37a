#!/usr/bin/env bash
# Copies of the sample disc with a gamestate or level script that does not
# load, run side by side: the game goes on where it can, never on a blank
# screen, and the fault is one line naming its file.
#   studio-syntax  the studio's script does not compile; studio-raises: it
#                  stops with an error as it runs. 1 in the lobby (three
#                  times, once back from the arena) never leaves the lobby,
#                  which goes on and opens the arena at +; the studio is
#                  loaded once.
#   no-score       score.lua removed: a two-second round (../data/short_round.lua)
#                  ends on its last screen, drawn, and B goes back to the lobby.
#   no-level       herdingLevel.lua removed: one line naming it; the round,
#                  with no level, still goes back to the lobby at B.
# Usage: broken_gamestates_test.sh GAME DISC
set -uo pipefail
game="$1"
sample="$2"
here="$(dirname "$0")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
unset ENGINE_DISC_ROOT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for name in studio-syntax studio-raises no-score no-level; do
  cp -r "$sample" "$work/$name"
done
printf 'luaGamestate = {\n' >>"$work/studio-syntax/Scripts/gamestates/studio.lua"
{ echo 'print("studio: the script runs")'; cat "$sample/Scripts/gamestates/studio.lua"; echo 'error("broken")'; } \
  >"$work/studio-raises/Scripts/gamestates/studio.lua"
rm "$work/no-score/Scripts/gamestates/score.lua"
{ echo "local shortRoundScores = { 3, 0, 0, 0 }"; cat "$here/../data/short_round.lua"; } \
  >>"$work/no-score/Scripts/levels/herdingLevel.lua"
rm "$work/no-level/Scripts/levels/herdingLevel.lua"

# 1 twice, + (the arena goes back to the lobby after three seconds), 1, +.
cat >"$work/studio.input" <<'IN'
121 1 buttons 1
123 1 buttons none
151 1 buttons 1
153 1 buttons none
181 1 buttons plus
183 1 buttons none
400 1 buttons 1
402 1 buttons none
430 1 buttons plus
432 1 buttons none
IN
# 2 starts a round for one player; B at frame 240, after the short round's end.
cat >"$work/round.input" <<'IN'
30 1 buttons 2
32 1 buttons none
240 1 buttons b
242 1 buttons none
IN

# run NAME INPUT FRAMES: a headless run of the copy NAME, with its own flash
# root, frames dumped every 30; its exit status in NAME.status.
run() {
  mkdir -p "$work/$1.frames"
  XDG_DATA_HOME="$work/$1.flash" timeout -s KILL 1700 "$game" --disc "$work/$1" --headless --skip-boot \
    --frames "$3" --input "$work/$2" --dump-frames "$work/$1.frames" --dump-every 30 \
    >"$work/$1.out" 2>"$work/$1.err"
  echo $? >"$work/$1.status"
}
run studio-syntax studio.input 460 &
run studio-raises studio.input 460 &
run no-score round.input 270 &
run no-level round.input 270 &
wait

# expect NAME REPORT LINES: exit 0; standard error holds the start-up line
# and REPORT (an extended pattern), once; the output's lines of the lobby,
# studio, arena and herding gamestates coming and going are LINES.
expect() {
  local status
  status="$(cat "$work/$1.status" 2>/dev/null)"
  [ "$status" = 0 ] || fail "$1 exited ${status:-?}: $(cat "$work/$1.err")"
  [ "$(grep -c -E -- "$2" "$work/$1.err")" -eq 1 ] || fail "$1: not once: $2 in: $(cat "$work/$1.err")"
  [ "$(grep -vc '^game: running headless' "$work/$1.err")" -eq 1 ] ||
    fail "$1: more than the one report: $(cat "$work/$1.err")"
  local got
  got="$(grep -E '^(lobby|studio|arena|herding|score): (activated|deactivated|the script runs)' "$work/$1.out" |
    sed 's/ after [0-9]* frames$//')"
  [ "$got" = "$3" ] || fail "$1: the lines
$got
not
$3"
}
studio_lines="lobby: deactivated
arena: activated
arena: deactivated
lobby: activated
lobby: deactivated
arena: activated"
expect studio-syntax "^game: ERROR: Lua: app:Scripts/gamestates/studio.lua:[0-9]+: unexpected symbol near '<eof>'$" \
  "lobby: activated
$studio_lines"
expect studio-raises '^game: ERROR: Lua: app:Scripts/gamestates/studio.lua:[0-9]+: broken$' \
  "lobby: activated
studio: the script runs
$studio_lines"
# The lobby answers every frame between the presses.
for name in studio-syntax studio-raises; do
  grep -q '^lobby: onUpdate frame 181$' "$work/$name.out" || fail "$name: the lobby stopped: $(cat "$work/$name.out")"
done

round_lines="lobby: activated
lobby: deactivated
herding: activated
herding: deactivated
lobby: activated"
expect no-score '^game: ERROR: Gamestate "score": the disc has no script @app:scripts/gamestates/score.lua$' \
  "$round_lines"
grep -q '^herding: round over, score 3$' "$work/no-score.out" || fail "no-score: the round did not end"
expect no-level \
  '^game: ERROR: Level script "@app:Scripts/levels/herdingLevel.lua" cannot be opened \(not on the disc\)$' \
  "$round_lines"

# Frame 210, after the round's end: the herding field's grass, not a blank
# screen.
python3 - "$work" "$here" <<'PY' || fail "no-score: the round's end is not drawn"
import sys
sys.path.insert(0, sys.argv[2])
from frame_png import read_rows

width, height, rows = read_rows("%s/no-score.frames/frame_000210.png" % sys.argv[1])
green = sum(1 for row in rows for x in range(0, 3 * width, 3) if row[x + 1] > row[x] + 40 and row[x + 1] > row[x + 2] + 40)
print("frame 210 of no-score: %d of %d pixels green" % (green, width * height))
sys.exit(0 if green * 2 > width * height else 1)
PY

[ "$failures" -eq 0 ] && echo "all broken-gamestate checks passed"
exit "$failures"
