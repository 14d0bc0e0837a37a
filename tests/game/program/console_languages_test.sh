#!/usr/bin/env bash
# The sample disc in each of the seven console languages (the disc's six and
# Japanese, which has no texts of its own):
# - a start with --skip-boot and one through the strap notice and the boot
#   (A at frame 120) up to the lobby write nothing to standard error but the
#   start-up line: every language finds its texts, its voice project, its
#   lip-sync data and its HOME menu archive;
# - with HOME pressed in the lobby, the frame shows the menu; the Japanese
#   frame is the English one, and the French one differs from it in the
#   menu's buttons and in the lobby's welcome panel;
# - the flash error screen of the start-up (--flash-result write:-5, the
#   profile's data damaged) in Japanese is the English one, and the French
#   one differs from it;
# - in a herding round the HUD's team and player lines are in the console's
#   language: French and English differ there, and not in the clock above;
# - the disc error screens of drive statuses 4, 6 and 11 draw their text in
#   every language, and the drive's fatal error (-1) prints a sentence on its
#   "game: fatal:" line: German, Italian and Dutch, which have no such texts
#   in the region, show the Spanish ones, as the rest of the game, and
#   Japanese the English ones.
# Usage: console_languages_test.sh GAME DISC_DIR
set -uo pipefail
game="$1"
disc="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unset ENGINE_DISC_ROOT
here="$(dirname "$0")"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# NAME LANGUAGE FRAMES [OPTIONS...]: a headless run with the console set to
# LANGUAGE, its own settings and flash, its last frame dumped; its exit
# status is kept for `ended` (the run goes in the background).
run() {
  local name="$1" language="$2" frames="$3"
  shift 3
  mkdir -p "$work/$name" "$work/$name.config/engine"
  printf 'language = %s\n' "$language" >"$work/$name.config/engine/settings"
  XDG_CONFIG_HOME="$work/$name.config" XDG_DATA_HOME="$work/$name.data" timeout -s KILL 1700 "$game" \
    --disc "$disc" --headless --frames "$frames" --dump-frames "$work/$name" --dump-every "$((frames - 1))" \
    "$@" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.status"
}
ended() {
  [ "$(cat "$work/$1.status")" = 0 ] || fail "$1 exited $(cat "$work/$1.status"): $(cat "$work/$1.err")"
}
# Ended, and nothing on standard error but the start-up line.
quiet() {
  ended "$1"
  [ "$(grep -vc '^game: running headless' "$work/$1.err")" -eq 0 ] ||
    fail "$1 reports on standard error: $(cat "$work/$1.err")"
}
last() { ls "$work/$1"/frame_*.png | tail -n 1; }

# HOME at frame 100, when the lobby shows.
printf '100 1 buttons home\n102 1 buttons none\n' >"$work/home.input"
printf '120 1 buttons a\n122 1 buttons none\n' >"$work/strap.input"
# A on the lobby's "play" (its middle at (320, 390)): a round for one player.
printf '50 1 pointer 0 0.741\n60 1 buttons a\n62 1 buttons none\n' >"$work/play.input"
languages="Japanese English French Spanish German Italian Dutch"
# The runs go four side by side: each spends most of its time waiting for
# its loads (a sanitizer's run takes much more memory than the 30 MB of one
# of the default build). The short runs of the disc screens go eight.
width=4
side_by_side() {
  while [ "$(jobs -pr | wc -l)" -ge "$width" ]; do wait -n; done
  run "$@" &
}
for language in $languages; do
  side_by_side "$language.home" "$language" 121 --skip-boot --input "$work/home.input"
  side_by_side "$language.boot" "$language" 400 --input "$work/strap.input"
done
for language in English French; do
  side_by_side "$language.round" "$language" 200 --skip-boot --input "$work/play.input"
done
for language in English Japanese French; do
  side_by_side "$language.flash" "$language" 11 --skip-boot --flash-result write:-5
done
# The drive's status from the first frame: the game's check once a second
# finds it at frame 61, and frame 79 is the disc error screen; the fatal
# error stops the game at its first loads.
disc_statuses="4 6 11"
width=8
for language in $languages; do
  for status in $disc_statuses; do
    side_by_side "$language.disc$status" "$language" 80 --skip-boot --drive-status "$status@1-80"
  done
  side_by_side "$language.fatal" "$language" 80 --skip-boot --drive-status -1@0-60
done
wait
for language in $languages; do
  quiet "$language.home"
  quiet "$language.boot"
  [ ! -e "$work/$language.round.status" ] || quiet "$language.round"
  grep -q '^lobby level: first updateEntities' "$work/$language.boot.out" ||
    fail "$language never reached the lobby through the boot"
done

cmp -s "$(last Japanese.home)" "$(last English.home)" || fail "the Japanese lobby with its HOME menu is not the English one"
# One reading of the frames (Python starts slowly on a loaded machine): the
# menu's panel at (320, 90) in English and French (its colour 48, 56, 80
# within the television's rounding); the menu's three buttons and the
# welcome line of the panel at the bottom left differ between the two.
python3 - "$here" "$work" <<'PY' || failures=$((failures + 1))
import sys
sys.path.insert(0, sys.argv[1])
from frame_png import read_rows

work = sys.argv[2]
rows = {}
for language in ("English", "French"):
    rows[language] = read_rows("%s/%s.home/frame_000120.png" % (work, language))[2]
round_rows = {}
for language in ("English", "French"):
    round_rows[language] = read_rows("%s/%s.round/frame_000199.png" % (work, language))[2]
failed = []
for language, frame in rows.items():
    if any(abs(a - b) > 3 for a, b in zip(frame[90][960:963], (48, 56, 80))):
        failed.append("%s: the HOME menu is not open at frame 120" % language)


def same(x0, y0, x1, y1, frames=rows):
    return all(frames["English"][y][3 * x0:3 * x1] == frames["French"][y][3 * x0:3 * x1] for y in range(y0, y1))


if same(162, 114, 478, 334):
    failed.append("the HOME menu's buttons are the same in English and French")
if same(8, 396, 136, 440):
    failed.append("the welcome panel is the same in English and French")
# The HUD at the top right: the clock (the same moment of the round), then
# the team's and the player's lines.
if not same(430, 10, 626, 45, round_rows):
    failed.append("the two rounds' clocks differ: not the same moment")
if same(430, 45, 626, 100, round_rows):
    failed.append("the herding HUD's lines are the same in English and French")
for message in failed:
    print("FAIL: " + message)
sys.exit(1 if failed else 0)
PY

for language in English Japanese French; do
  ended "$language.flash"
  grep -q '^game: WARNING: Error_NAND_07: ' "$work/$language.flash.err" ||
    fail "$language: no flash error screen: $(cat "$work/$language.flash.err")"
done
cmp -s "$(last Japanese.flash)" "$(last English.flash)" || fail "the Japanese flash error screen is not the English one"
cmp -s "$(last French.flash)" "$(last English.flash)" && fail "the French flash error screen is the English one"

# The language the game reads in a console language, on every screen.
reads() {
  case "$1" in
  German | Italian | Dutch) echo Spanish ;;
  Japanese) echo English ;;
  *) echo "$1" ;;
  esac
}
# The disc error screens of the languages with texts of their own: black,
# with light pixels only where the text is (x 20 to 620, from y 120 down),
# and many there; each of the others is the screen of the language it reads.
for language in $languages; do
  for status in $disc_statuses; do
    ended "$language.disc$status"
    [ "$(reads "$language")" != "$language" ] || echo "$language.disc$status $(last "$language.disc$status")"
  done
done >"$work/disc_frames"
python3 - "$here" "$work/disc_frames" <<'PY' || failures=$((failures + 1))
import sys
sys.path.insert(0, sys.argv[1])
from frame_png import read_rows, text_area_light

failed = []
for line in open(sys.argv[2]):
    name, path = line.split()
    _, _, rows = read_rows(path)
    light, lit_outside = text_area_light(rows, 120)
    if lit_outside or light < 1000:
        failed.append("%s: not a disc error screen with its text (%d light bytes in the text's place%s)"
                      % (name, light, ", light ones outside it" if lit_outside else ""))
for message in failed:
    print("FAIL: " + message)
sys.exit(1 if failed else 0)
PY
for language in $languages; do
  for status in $disc_statuses; do
    cmp -s "$(last "$language.disc$status")" "$(last "$(reads "$language").disc$status")" ||
      fail "$language: the disc error screen of status $status is not the $(reads "$language") one"
  done
done
for status in $disc_statuses; do
  for other in French Spanish; do
    cmp -s "$(last English.disc$status)" "$(last "$other.disc$status")" &&
      fail "the disc error screen of status $status is the same in English and $other"
  done
done
fatal_line() { grep '^game: fatal: ' "$work/$1.fatal.err"; }
for language in $languages; do
  [ "$(cat "$work/$language.fatal.status")" = 5 ] ||
    fail "$language: the fatal run exited $(cat "$work/$language.fatal.status"), not 5: $(cat "$work/$language.fatal.err")"
  # One line of words that ends in a full stop, not a message key.
  [ "$(fatal_line "$language" | wc -l)" -eq 1 ] && fatal_line "$language" | grep -q '^game: fatal: [^ ]* .*\.$' &&
    ! fatal_line "$language" | grep -q 'Error_' ||
    fail "$language: the fatal line is not a sentence: $(grep fatal "$work/$language.fatal.err")"
  [ "$(fatal_line "$language")" = "$(fatal_line "$(reads "$language")")" ] ||
    fail "$language: the fatal line is not the $(reads "$language") one: $(fatal_line "$language")"
done
[ "$(fatal_line English)" != "$(fatal_line Spanish)" ] || fail "the fatal line is the same in English and Spanish"

[ "$failures" -eq 0 ] && echo "seven languages start without a report; Japanese reads English; French its own;" \
  "every disc error screen has its text"
exit "$failures"
