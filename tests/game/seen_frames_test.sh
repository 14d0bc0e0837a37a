#!/usr/bin/env bash
# A headless run draws only the pictures its written frames show: the
# recorded session's first FRAMES frames (the strap notice, the boot, the
# lobby with its texture-copied panel, the start of a herding round) run
# writing every frame, and again writing every 30th. Both exit 0 and report
# nothing on standard error (a written frame that shows a skipped picture,
# or a read of skipped drawing, would say so), and each frame the second
# run writes is byte for byte the first run's frame of that number.
# Usage: seen_frames_test.sh GAME REPLAY DISC_DIR
set -uo pipefail
game="$1"
replay="$2"
disc="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unset ENGINE_DISC_ROOT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
FRAMES=600

# run NAME EVERY: a headless run from the first frame with its own
# configuration and flash root, writing every EVERY-th frame.
run() {
  local name="$1" every="$2"
  mkdir -p "$work/$name"
  XDG_CONFIG_HOME="$work/$name.config" XDG_DATA_HOME="$work/$name.data" timeout -s KILL 1700 \
    "$game" --disc "$disc" --headless --frames "$FRAMES" --input "$replay" --dump-frames "$work/$name" \
    --dump-every "$every" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.status"
}

run every 1 &
run sparse 30 &
wait
for name in every sparse; do
  [ "$(cat "$work/$name.status")" -eq 0 ] || fail "the run $name exited $(cat "$work/$name.status"): $(cat "$work/$name.err")"
  [ "$(grep -vc '^game: running headless' "$work/$name.err")" -eq 0 ] ||
    fail "the run $name reports on standard error: $(cat "$work/$name.err")"
done
cmp -s "$work/every.out" "$work/sparse.out" || fail "the runs printed different lines: $(diff "$work/every.out" "$work/sparse.out")"
# The round has begun within the frames compared.
grep -q '^herding: activated$' "$work/sparse.out" || fail "the herding round did not begin: $(cat "$work/sparse.out")"
[ "$(ls "$work/every" | wc -l)" -eq "$FRAMES" ] || fail "every frame: $(ls "$work/every" | wc -l) written, not $FRAMES"
[ "$(ls "$work/sparse" | wc -l)" -eq $((FRAMES / 30)) ] ||
  fail "every 30th frame: $(ls "$work/sparse" | wc -l) written, not $((FRAMES / 30))"
for frame in "$work"/sparse/frame_*.png; do
  name="$(basename "$frame")"
  cmp -s "$frame" "$work/every/$name" || fail "$name differs from the frame of the run that writes every frame"
done
[ "$failures" -eq 0 ] && echo PASS
exit $((failures > 0))
