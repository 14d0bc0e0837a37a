#!/usr/bin/env bash
# The fixed screens in the program's dumped frames, one case per run:
#   home_boot     HOME during the boot's splashes shows the "not available"
#                 icon (the frames differ from a run without HOME only inside
#                 the icon's rectangle, x 540 to 595, y 31 to 87)
#   home_lobby    HOME in the lobby opens the menu panel over the frozen game,
#                 the pointer's mark above it wherever the pointer goes; the
#                 pointer on "Close" and A return to the game
#   drive_status  --drive-status 4@400-460: the disc error screen (black,
#                 the message in the console's font at (20, 160)) for those
#                 frames, then the game carries on
#   home_herding  HOME in a herding round (A on the lobby's "play" prompt):
#                 the menu over the frozen round; closed, the round carries
#                 on to its end and the score screen
#   drive_status_score  the disc error screen over the score screen, then the
#                 score screen carries on back to the lobby
# The last two run a copy of the disc whose herding round lasts two seconds
# (../data/short_round.lua).
# Usage: fixed_screens_test.sh GAME DISC_DIR CASE
set -uo pipefail
game="$1"
disc="$2"
case="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
unset ENGINE_DISC_ROOT
here="$(dirname "$0")"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

run() { # NAME FRAMES [OPTIONS...]
  local name="$1" frames="$2"
  shift 2
  mkdir -p "$work/$name"
  timeout -s KILL 1700 "$game" --disc "$disc" --headless --frames "$frames" --dump-frames "$work/$name" \
    --dump-every 10 "$@" >"$work/$name.out" 2>"$work/$name.err"
  local status=$?
  [ "$status" -eq 0 ] || fail "the run $name exited $status: $(tail -3 "$work/$name.err")"
}

# Prints, for one dumped frame, the colour at each "x,y" given, on one line;
# a channel within 3 of the menu's colours or of remote 1's mark (the
# television's conversion rounds) is printed as that colour.
pixels() {
  python3 - "$here" "$@" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from frame_png import read_rows
known = [(48, 56, 80), (255, 216, 96), (208, 208, 216), (32, 144, 255)]
width, height, rows = read_rows(sys.argv[2])
out = []
for spot in sys.argv[3:]:
    x, y = map(int, spot.split(","))
    colour = tuple(rows[y][3 * x:3 * x + 3])
    for k in known:
        if all(abs(a - b) <= 3 for a, b in zip(colour, k)):
            colour = k
    out.append(",".join(str(v) for v in colour))
print(" ".join(out))
PY
}

# Where two frames differ: "none", "inside" (the rectangles X0 Y0 X1 Y1
# given after them) or "outside".
difference() {
  python3 - "$here" "$@" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from frame_png import read_rows
_, _, a = read_rows(sys.argv[2])
_, _, b = read_rows(sys.argv[3])
boxes = [tuple(map(int, sys.argv[i:i + 4])) for i in range(4, len(sys.argv), 4)]
inside = outside = 0
for y, (ra, rb) in enumerate(zip(a, b)):
    if ra == rb:
        continue
    for x in range(len(ra) // 3):
        if ra[3 * x:3 * x + 3] != rb[3 * x:3 * x + 3]:
            if any(x0 <= x < x1 and y0 <= y < y1 for x0, y0, x1, y1 in boxes):
                inside += 1
            else:
                outside += 1
print("outside" if outside else "inside" if inside else "none")
PY
}

# Black outside the message's rectangle (20, 160, 600 x 320); prints the
# number of light pixels inside it.
error_screen() {
  python3 - "$here" "$1" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from frame_png import read_rows
_, _, rows = read_rows(sys.argv[2])
light = lit_outside = 0
for y, row in enumerate(rows):
    for x in range(len(row) // 3):
        if max(row[3 * x:3 * x + 3]) > 24:
            if 20 <= x < 620 and 160 <= y < 480:
                light += 1
            else:
                lit_outside += 1
print(light if lit_outside == 0 else -1)
PY
}

frame() { printf '%s/%s/frame_%06d.png' "$work" "$1" "$2"; }

# The disc becomes a copy whose herding round ends after two seconds.
short_round() {
  cp -r "$disc" "$work/short"
  { echo "local shortRoundScores = { 1, 2, 0, 0 }"; cat "$here/../data/short_round.lua"; } \
    >>"$work/short/Scripts/levels/herdingLevel.lua"
  disc="$work/short"
}
# A on the lobby's "play" prompt (its middle at (320, 390)) at frame 60: the
# round begins two frames later.
play_input() {
  printf '50 1 pointer 0 0.741\n60 1 buttons a\n62 1 buttons none\n'
}

case "$case" in
home_boot)
  # A ends the strap notice at about frame 150 (the notice itself shows no
  # icon); HOME at 200 comes during the boot's legal picture.
  printf '120 1 buttons a\n122 1 buttons none\n' >"$work/plain.input"
  printf '120 1 buttons a\n122 1 buttons none\n200 1 buttons home\n202 1 buttons none\n' >"$work/home.input"
  run plain 240 --input "$work/plain.input"
  run home 240 --input "$work/home.input"
  where="$(difference "$(frame plain 220)" "$(frame home 220)" 540 31 596 88)"
  [ "$where" = inside ] || fail "HOME during the boot changed $where the icon's rectangle"
  ;;
home_lobby)
  cat >"$work/menu.input" <<'IN'
# In the lobby: HOME, the pointer on "Close" (layout y 80), on the panel
# left of the buttons, over the game below the panel, on "Close" again, A.
300 1 pointer 0 -0.35
310 1 buttons home
312 1 buttons none
332 1 pointer -0.58 0
342 1 pointer 0.75 0.75
352 1 pointer 0 -0.35
360 1 buttons a
362 1 buttons none
IN
  run menu 420 --skip-boot --input "$work/menu.input"
  # The panel, "Close" under the pointer, "System menu" and "Reset" (left of
  # their labels), and the pointer's mark above "Close": its ring (layout
  # radius 8 to 14) 11 pixels above the pointer at (320, 144).
  [ "$(pixels "$(frame menu 330)" 320,90 180,120 180,200 180,280 320,133)" = \
    "48,56,80 255,216,96 208,208,216 208,208,216 32,144,255" ] ||
    fail "the menu at frame 330: $(pixels "$(frame menu 330)" 320,90 180,120 180,200 180,280 320,133)"
  # Frozen: the game's frames under the menu do not change.
  [ "$(difference "$(frame menu 320)" "$(frame menu 330)" 0 0 0 0)" = none ] ||
    fail "the game moved under the menu"
  # The mark follows the pointer (a pointer's -1 to 1 spans the frame): at
  # (134, 224) on the panel in frame 340, at (560, 395) over the game in
  # frame 350, each drawn at its place only, and nothing else changed
  # between the two.
  [ "$(pixels "$(frame menu 340)" 134,213 560,384)" = "32,144,255 $(pixels "$(frame menu 330)" 560,384)" ] ||
    fail "the pointer's mark at frame 340: $(pixels "$(frame menu 340)" 134,213 560,384)"
  [ "$(pixels "$(frame menu 350)" 134,213 560,384)" = "48,56,80 32,144,255" ] ||
    fail "the pointer's mark at frame 350: $(pixels "$(frame menu 350)" 134,213 560,384)"
  where="$(difference "$(frame menu 340)" "$(frame menu 350)" 114 205 155 244 540 376 581 415)"
  [ "$where" = inside ] || fail "frames 340 and 350 differ: $where (expected: inside the two marks only)"
  [ "$(pixels "$(frame menu 400)" 320,90)" != 48,56,80 ] || fail "the menu is still open at frame 400"
  [ "$(difference "$(frame menu 380)" "$(frame menu 400)" 0 0 0 0)" != none ] || fail "the game did not carry on"
  ;;
drive_status)
  run disc 560 --drive-status 4@400-460
  before="$(error_screen "$(frame disc 380)")"
  [ "$before" = -1 ] || fail "frame 380 is already the error screen"
  for n in 440 450 460; do
    text="$(error_screen "$(frame disc "$n")")"
    [ "$text" != -1 ] || fail "frame $n is not the error screen"
  done
  [ "$text" -gt 0 ] || fail "the message's rectangle holds no text"
  after="$(error_screen "$(frame disc 500)")"
  [ "$after" = -1 ] || fail "the game did not carry on after the cover closed (frame 500)"
  [ "$(grep -c 'Error_DISC_01' "$work/disc.err")" -eq 1 ] || fail "standard error: $(cat "$work/disc.err")"
  ;;
home_herding)
  short_round
  { play_input; printf '100 1 buttons home\n102 1 buttons none\n110 1 pointer 0 -0.35\n'
    printf '150 1 buttons a\n152 1 buttons none\n160 1 pointer off\n'; } >"$work/menu.input"
  run menu 400 --skip-boot --input "$work/menu.input"
  grep -q '^herding: activated$' "$work/menu.out" || fail "the round never began: $(cat "$work/menu.out")"
  [ "$(pixels "$(frame menu 130)" 320,90 180,120 180,200 180,280)" = "48,56,80 255,216,96 208,208,216 208,208,216" ] ||
    fail "the menu at frame 130: $(pixels "$(frame menu 130)" 320,90 180,120 180,200 180,280)"
  [ "$(difference "$(frame menu 120)" "$(frame menu 140)" 0 0 0 0)" = none ] || fail "the round moved under the menu"
  [ "$(pixels "$(frame menu 170)" 320,90)" != 48,56,80 ] || fail "the menu is still open at frame 170"
  grep -q '^score: activated$' "$work/menu.out" || fail "the round did not carry on to the score screen"
  ;;
drive_status_score)
  short_round
  # The score screen shows from about frame 190; A at 340 leaves it.
  { play_input; printf '340 1 buttons a\n342 1 buttons none\n'; } >"$work/play.input"
  run disc 400 --skip-boot --input "$work/play.input" --drive-status 4@220-280
  before="$(error_screen "$(frame disc 210)")"
  [ "$before" = -1 ] || fail "frame 210 is already the error screen"
  for n in 250 260 270 280; do
    text="$(error_screen "$(frame disc "$n")")"
    [ "$text" != -1 ] || fail "frame $n is not the error screen"
  done
  [ "$text" -gt 0 ] || fail "the message's rectangle holds no text"
  [ "$(error_screen "$(frame disc 320)")" = -1 ] || fail "the game did not carry on after the cover closed (frame 320)"
  # The score screen came before the error and the lobby after it.
  [ "$(grep -E '^(score|lobby): activated$' "$work/disc.out" | tr '\n' ' ')" = \
    "lobby: activated score: activated lobby: activated " ] || fail "the flow: $(cat "$work/disc.out")"
  [ "$(grep -c 'Error_DISC_01' "$work/disc.err")" -eq 1 ] || fail "standard error: $(cat "$work/disc.err")"
  ;;
*)
  echo "unknown case $case"
  exit 2
  ;;
esac
[ "$failures" -eq 0 ] && echo "$case: passed"
exit "$failures"
