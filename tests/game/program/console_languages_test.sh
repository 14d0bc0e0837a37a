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
#   language: French and English differ there, and not in the clock above.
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
# of the default build).
side_by_side() {
  while [ "$(jobs -pr | wc -l)" -ge 4 ]; do wait -n; done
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

[ "$failures" -eq 0 ] && echo "seven languages start without a report; Japanese reads English; French its own"
exit "$failures"
