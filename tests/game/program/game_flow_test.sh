#!/usr/bin/env bash
# The game's flow through the program, on copies of the sample disc whose
# herding round lasts two seconds and ends with set scores
# (../data/short_round.lua): lobby, herding round, score screen, lobby.
#   first   a fresh profile (best 0); remote 2 connected; A on the "play"
#           prompt starts a round for the two connected remotes, which ends
#           with 3 + 4; the score screen shows 7 as a new best and goes back
#           to the lobby by itself after five seconds; the profile is saved
#   second  the same flash root: the lobby loads best 7; remotes 2 and 3
#           connected (a round waits for its players' remotes); the pointer
#           picks 3 players; a round of 1 + 1 leaves the best at 7 (no
#           "new best"); A on the score screen goes back to the lobby at once
#   third   the same flash root: the saved best is still 7
#   abandon B in the round goes back to the lobby with no score screen
# Each run exits 0 and reports nothing on standard error; the score screen's
# "new best" shows only in the first run's frames.
# Usage: game_flow_test.sh GAME DISC_DIR
set -uo pipefail
game="$1"
disc="$2"
here="$(dirname "$0")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unset ENGINE_DISC_ROOT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# short_round NAME SCORES: a copy of the disc whose round ends with SCORES
# (four numbers, comma separated).
short_round() {
  cp -r "$disc" "$work/$1"
  { echo "local shortRoundScores = { $2 }"; cat "$here/../data/short_round.lua"; } \
    >>"$work/$1/Scripts/levels/herdingLevel.lua"
}
short_round high "3, 4, 0, 0"
short_round low "1, 1, 0, 0"

# run NAME DISC FRAMES FLASH INPUT: a headless run with frames dumped every 30.
run() {
  mkdir -p "$work/$1.frames"
  XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/$4" timeout -s KILL 1700 \
    "$game" --disc "$work/$2" --headless --skip-boot --frames "$3" --input "$5" \
    --dump-frames "$work/$1.frames" --dump-every 30 >"$work/$1.out" 2>"$work/$1.err"
  local status=$?
  [ "$status" -eq 0 ] || fail "the run $1 exited $status: $(cat "$work/$1.err")"
  [ "$(grep -vc '^game: running headless' "$work/$1.err")" -eq 0 ] ||
    fail "the run $1 reports on standard error: $(cat "$work/$1.err")"
}

# The flow's lines, in order.
flow() {
  grep -E '^(lobby: (activated|best score|herding for)|herding: (activated|deactivated|round over)|herding test: |score: (activated|best|a new best))' \
    "$work/$1.out"
}
expect() { # NAME EXPECTED
  local got
  got="$(flow "$1")"
  [ "$got" = "$2" ] || fail "the run $1's lines:
$got"
}

# The prompt's middle is at (320, 390) of the screen, the count 3 at (387,
# 351); the pointer leaves the screen before the score screen shows.
cat >"$work/first.input" <<'IN'
0 2 device remote
50 1 pointer 0 0.741
60 1 buttons a
62 1 buttons none
100 1 pointer off
IN
cat >"$work/second.input" <<'IN'
0 2 device remote
0 3 device remote
50 1 pointer 0.209 0.567
60 1 buttons a
62 1 buttons none
100 1 pointer off
300 1 buttons a
302 1 buttons none
IN
cat >"$work/abandon.input" <<'IN'
50 1 pointer 0 0.741
60 1 buttons a
62 1 buttons none
120 1 buttons b
122 1 buttons none
IN
: >"$work/none.input"

run first high 600 flash "$work/first.input"
expect first "lobby: activated
lobby: best score 0
lobby: herding for 2 players
herding: activated
herding test: a round for 2 players
herding: round over, score 7
herding: deactivated
score: activated
score: best 7
score: a new best
lobby: activated
lobby: best score 7"
run second low 400 flash "$work/second.input"
expect second "lobby: activated
lobby: best score 7
lobby: herding for 3 players
herding: activated
herding test: a round for 3 players
herding: round over, score 2
herding: deactivated
score: activated
score: best 7
lobby: activated
lobby: best score 7"
run third low 2 flash "$work/none.input"
expect third "lobby: activated
lobby: best score 7"
run abandon high 200 abandon.flash "$work/abandon.input"
expect abandon "lobby: activated
lobby: best score 0
lobby: herding for 1 player
herding: activated
herding test: a round for 1 players
herding: deactivated
lobby: activated
lobby: best score 0"

# Frame 270 is on the score screen in both runs: "new best" (dark red text
# under the card's lines) only in the first.
python3 - "$work" "$here" <<'PY' || failures=$((failures + 1))
import sys
sys.path.insert(0, sys.argv[2])
from frame_png import read_rows


def red(run):
    rows = read_rows("%s/%s.frames/frame_000270.png" % (sys.argv[1], run))[2]
    return sum(1 for y in range(334, 374) for x in range(240, 400)
               if rows[y][3 * x] > 120 and rows[y][3 * x + 1] < 80 and rows[y][3 * x + 2] < 80)


first, second = red("first"), red("second")
print("red pixels of \"new best\": %d in the first run, %d in the second" % (first, second))
if first < 200 or second != 0:
    sys.exit("FAIL: \"new best\" does not show in the first run only")
PY

[ "$failures" -eq 0 ] && echo "all flow checks passed"
exit "$failures"
