#!/usr/bin/env bash
# An A held from frame 100 to 160 ends the strap notice, and the start-up's
# flash error screen comes up while it is still held: that A does not answer
# the screen. On a flash folder of 40 blocks (flash error 2) the screen is
# still up at frames 150 and 400, and A pressed at 420 leaves for the data
# management screen (exit status 6). On a damaged save (flash error 7) the
# same, the damaged file still there, unchanged, when a run ends after frame 400;
# A at 420 deletes it and a good profile is saved in its place.
# Usage: flash_answer_test.sh GAME DISC_DIR
set -uo pipefail
game="$1"
disc="$2"
here="$(dirname "$0")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
unset ENGINE_DISC_ROOT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
save="engine/nand/title/00010000/4d4f4f56/data/moonv.bin"

# NAME FRAMES INPUT [OPTIONS...]: a headless run on the flash folder
# $work/NAME.data, frames 0, 50, 100... dumped; its exit status is kept.
run() {
  local name="$1" frames="$2" input="$3"
  shift 3
  mkdir -p "$work/$name"
  XDG_DATA_HOME="$work/$name.data" timeout -s KILL 1700 "$game" --disc "$disc" --headless --frames "$frames" \
    --input "$input" --dump-frames "$work/$name" --dump-every 50 "$@" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.status"
}
status() { cat "$work/$1.status"; }
frame() { printf '%s/%s/frame_%06d.png' "$work" "$1" "$2"; }

printf '100 1 buttons a\n160 1 buttons none\n' >"$work/held.input"
{ cat "$work/held.input"; printf '420 1 buttons a\n422 1 buttons none\n'; } >"$work/pressed.input"

# A good save, then one data byte flipped in copies of it.
XDG_DATA_HOME="$work/good.data" timeout -s KILL 1700 "$game" --disc "$disc" --headless --skip-boot --frames 2 \
  >/dev/null 2>"$work/good.err" || fail "the first save's run exited $?: $(cat "$work/good.err")"
good="$(md5sum <"$work/good.data/$save")"
for name in damaged damaged_pressed; do
  mkdir -p "$(dirname "$work/$name.data/$save")"
  cp "$work/good.data/$save" "$work/$name.data/$save"
  printf '\x55' | dd of="$work/$name.data/$save" bs=1 seek=100000 conv=notrunc 2>/dev/null
done
damaged="$(md5sum <"$work/damaged.data/$save")"

run full 480 "$work/pressed.input" --flash-limit 40 &
run damaged 401 "$work/held.input" &
run damaged_pressed 480 "$work/pressed.input" &
wait

# Prints, for each frame given, "screen" when it is a flash error screen
# (black but for the message's lines, x 20 to 620 from y 160 down), else
# "game" (missing: "none").
screens() {
  python3 - "$here" "$@" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from frame_png import read_rows, text_area_light

out = []
for path in sys.argv[2:]:
    try:
        _, _, rows = read_rows(path)
    except OSError:
        out.append("none")
        continue
    light, lit_outside = text_area_light(rows, 160)
    out.append("screen" if light > 1000 and not lit_outside else "game")
print(" ".join(out))
PY
}

[ "$(status full)" = 6 ] || fail "the flash-full run exited $(status full), not 6: $(tail -3 "$work/full.err")"
[ -e "$(frame full 400)" ] && [ ! -e "$(frame full 450)" ] || fail "the flash-full run wrote the frames" \
  "$(ls "$work/full" | tr '\n' ' ')(expected up to 400: it left at the press at 420)"
[ "$(grep -c '^game: WARNING: Error_NAND_02: ' "$work/full.err")" -eq 1 ] ||
  fail "the flash-full run's errors: $(grep NAND "$work/full.err")"
[ "$(status damaged)" = 0 ] || fail "the damaged-save run exited $(status damaged): $(tail -3 "$work/damaged.err")"
[ "$(md5sum <"$work/damaged.data/$save")" = "$damaged" ] ||
  fail "the damaged save was not there as it was at frame 400: the screen was answered unasked"
[ "$(status damaged_pressed)" = 0 ] ||
  fail "the pressed damaged-save run exited $(status damaged_pressed): $(tail -3 "$work/damaged_pressed.err")"
[ "$(grep -c '^game: WARNING: Error_NAND_07: ' "$work/damaged_pressed.err")" -eq 1 ] ||
  fail "the pressed damaged-save run's errors: $(grep NAND "$work/damaged_pressed.err")"
[ "$(md5sum <"$work/damaged_pressed.data/$save")" = "$good" ] || fail "A at 420 did not replace the damaged save"

# Frame 400 of each run is its screen, which stood still from frame 150 on
# (A still held then); after the press at 420 the game goes on.
[ "$(screens "$(frame full 400)" "$(frame damaged 400)" "$(frame damaged_pressed 400)")" = "screen screen screen" ] ||
  fail "frame 400 of the three runs:" \
    "$(screens "$(frame full 400)" "$(frame damaged 400)" "$(frame damaged_pressed 400)") (expected the screens)"
cmp -s "$(frame full 150)" "$(frame full 400)" || fail "the flash-full screen was not up from frame 150 to 400"
cmp -s "$(frame damaged 150)" "$(frame damaged 400)" || fail "the damaged-save screen was not up from frame 150 to 400"
cmp -s "$(frame damaged_pressed 400)" "$(frame damaged 400)" || fail "the two damaged-save runs differ at frame 400"
cmp -s "$(frame damaged_pressed 400)" "$(frame damaged_pressed 450)" && fail "the damaged-save screen stayed after A at 420"

[ "$failures" -eq 0 ] && echo "an A held from before does not answer the flash error screens; a press does"
exit "$failures"
