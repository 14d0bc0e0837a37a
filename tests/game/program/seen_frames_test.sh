#!/usr/bin/env bash
# A headless run draws only the pictures its written frames show: the
# recorded session's first FRAMES frames (the strap notice, the boot, the
# lobby with its texture-copied panel, the start of a herding round) run
# writing every frame, and again writing every 30th. Both exit 0 and report
# nothing on standard error (a written frame that shows a skipped picture,
# or a read of skipped drawing, would say so), and each frame the second
# run writes is byte for byte the first run's frame of that number.
# No frame of the first run stands out from its neighbours (frame_neighbours:
# a flash such as the strap notice's at full colour after its fade, or a
# stray drawing). And the lobby's particle effects are gone from the round
# (from update 381) as it begins: the round has none of its own before its
# first penning (near update 570), so a third run, on a copy of the disc
# whose round draws no particles, writes the same frames (every 30th) up to
# frame UNTIL.
# Usage: seen_frames_test.sh GAME REPLAY DISC_DIR FRAME_NEIGHBOURS
set -uo pipefail
game="$1"
replay="$2"
disc="$3"
neighbours="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unset ENGINE_DISC_ROOT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
FRAMES=600

# The copy whose herding level draws no particles (its particle manager's
# list not rendered) and the frames its run writes.
cp -r "$disc" "$work/noparticles"
printf '\ng_entityLists = g_entityLists or {}\ng_entityLists.g_effects = { isActive = true, isRendered = false }\n' \
  >>"$work/noparticles/Scripts/levels/herdingLevel.lua"
UNTIL=480

# run NAME EVERY [DISC [FRAMES]]: a headless run from the first frame with its
# own configuration and flash root, writing every EVERY-th frame.
run() {
  local name="$1" every="$2" from="${3:-$disc}" frames="${4:-$FRAMES}"
  mkdir -p "$work/$name"
  XDG_CONFIG_HOME="$work/$name.config" XDG_DATA_HOME="$work/$name.data" timeout -s KILL 1700 \
    "$game" --disc "$from" --headless --frames "$frames" --input "$replay" --dump-frames "$work/$name" \
    --dump-every "$every" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.status"
}

run every 1 &
run sparse 30 &
run noparticles 30 "$work/noparticles" $((UNTIL + 1)) &
wait
for name in every sparse noparticles; do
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

start=$SECONDS
"$neighbours" "$work/every" || fail "frames stand out from their neighbours (above)"
echo "the neighbours compared in $((SECONDS - start)) s"

! grep -q '^herding: score' "$work/noparticles.out" ||
  fail "a chicken was penned before frame $UNTIL: the round's own particles show in the frames compared"
for frame in "$work"/noparticles/frame_*.png; do
  name="$(basename "$frame")"
  cmp -s "$frame" "$work/every/$name" ||
    fail "$name differs where the herding round draws no particles: particles of the lobby show in the round"
done
[ "$failures" -eq 0 ] && echo PASS
exit $((failures > 0))
