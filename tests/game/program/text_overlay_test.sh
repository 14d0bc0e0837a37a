#!/usr/bin/env bash
# The missing-remote overlay in the program: remote 1, which the sample
# disc's lobby requires, leaves (an input replay), and the frames written
# show the reconnect message in the disc's font inside its rectangle (20,
# 160, 600, 320), in English and, with the console set to French, in French.
# Usage: text_overlay_test.sh PATH_TO_GAME INPUT_FILE DISC_DIR
set -uo pipefail
game="$1"
input="$2"
disc="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
# The profile saves go to the run's own flash root.
export XDG_DATA_HOME="$work/data"
unset ENGINE_DISC_ROOT
mkdir -p "$XDG_CONFIG_HOME/engine"

# Counts the pixels as light as the message's white inside and outside the
# rectangle, in the last frame of a directory.
count_text() {
  python3 - "$1" "$(dirname "$0")" <<'PY'
import glob, sys
sys.path.insert(0, sys.argv[2])
from frame_png import read_rows
path = sorted(glob.glob(sys.argv[1] + "/frame_*.png"))[-1]
width, height, rows = read_rows(path)
inside = outside = 0
for y, line in enumerate(rows):
    for x in range(width):
        if min(line[3 * x:3 * x + 3]) >= 160:
            if 20 <= x < 620 and 160 <= y < 480:
                inside += 1
            else:
                outside += 1
print(inside, outside)
PY
}

run() {
  local language="$1" frames="$2"
  printf 'language = %s\n' "$language" >"$XDG_CONFIG_HOME/engine/settings"
  timeout -s KILL 1700 "$game" --disc "$disc" --headless --skip-boot --frames 61 --input "$input" \
    --dump-frames "$frames" --dump-every 60 >"$work/out" 2>"$work/err"
}

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
run English "$work/english" || fail "the English run exited $?: $(cat "$work/err")"
run French "$work/french" || fail "the French run exited $?: $(cat "$work/err")"

read -r english_in english_out < <(count_text "$work/english")
read -r french_in french_out < <(count_text "$work/french")
[ "$english_in" -gt 500 ] || fail "English: $english_in text pixels inside the message's rectangle"
[ "$english_out" -eq 0 ] || fail "English: $english_out text pixels outside it"
[ "$french_in" -gt 500 ] || fail "French: $french_in text pixels inside the message's rectangle"
[ "$french_out" -eq 0 ] || fail "French: $french_out text pixels outside it"
last() { ls "$1"/frame_*.png | tail -n 1; }
cmp -s "$(last "$work/english")" "$(last "$work/french")" && fail "the French frame is the English one"

[ "$failures" -eq 0 ] && echo "the reconnect message shows in English ($english_in pixels) and French ($french_in)"
exit "$failures"
