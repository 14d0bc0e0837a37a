#!/usr/bin/env bash
# The recorded session (tests/sessions/: the boot, a herding round whose
# best is saved at its end, the lobby again) on homes holding a save, with
# flash folders of room for the save and little more (--flash-limit). A
# change to the save is written through a copy of the profile file (32
# blocks) beside it, so the start checks for that room: with 40 or 50
# blocks (6 or 16 free) it shows flash error 2, saying what is short, before
# the lobby, and the session's first A leaves for the data management screen
# (exit 6) with the save as it was; with 66 (32 free) the round is played,
# its best saved, and the next start's lobby reads it. No run stops with the
# fatal error (exit 5).
# Usage: save_session_test.sh GAME REPLAY DISC_DIR
set -uo pipefail
game="$1"
replay="$2"
disc="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unset ENGINE_DISC_ROOT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
home=engine/nand/title/00010000/4d4f4f56/data
length="$(sed -n 's/^# length \([0-9][0-9]*\)$/\1/p' "$replay")"
[ -n "$length" ] || { echo "FAIL: $replay names no length"; exit 1; }

# run FOLDER TAG [more arguments]: a headless run on the data folder
# $work/FOLDER; its output in TAG.out and TAG.err, its exit status in
# TAG.status.
run() {
  local folder="$work/$1" tag="$2"
  shift 2
  XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$folder" timeout -s KILL 1700 \
    "$game" --disc "$disc" --headless "$@" >"$work/$tag.out" 2>"$work/$tag.err"
  echo $? >"$work/$tag.status"
}
status_of() { cat "$work/$1.status"; }
said() { tail -3 "$work/$1.err"; }

run saved first --skip-boot --frames 5
[ "$(status_of first)" = 0 ] && [ -f "$work/saved/$home/moonv.bin" ] ||
  fail "the first start made no save: $(said first)"
saved="$(cat "$work/saved/$home/"{moonv,banner}.bin | md5sum)"

limits="40 50 66"
for limit in $limits; do
  mkdir -p "$work/flash$limit"
  cp -r "$work/saved/engine" "$work/flash$limit/"
  run "flash$limit" "session$limit" --frames "$length" --input "$replay" --flash-limit "$limit" &
done
wait

for limit in $limits; do
  tag="session$limit"
  at="the session on a save with $((limit - 34)) blocks free"
  [ "$(status_of "$tag")" != 5 ] || fail "$at stopped with the fatal error: $(said "$tag")"
  if [ "$limit" -lt 66 ]; then
    [ "$(status_of "$tag")" = 6 ] || fail "$at exited $(status_of "$tag"), not 6 (data management): $(said "$tag")"
    grep -q '^game: WARNING: Error_NAND_02: ' "$work/$tag.err" || fail "$at showed no error 2: $(said "$tag")"
    grep -q "^game: flash: $work/flash$limit/engine/nand: no room for a copy to rewrite $work/flash$limit/$home/moonv.bin through (32 blocks): $((limit - 34)) free" "$work/$tag.err" ||
      fail "$at: no line says what room is short: $(said "$tag")"
    ! grep -q '^lobby: activated$' "$work/$tag.out" || fail "$at reached the lobby"
    [ "$(cat "$work/flash$limit/$home/"{moonv,banner}.bin | md5sum)" = "$saved" ] || fail "$at changed the save"
  else
    [ "$(status_of "$tag")" = 0 ] || fail "$at exited $(status_of "$tag"): $(said "$tag")"
    ! grep -q 'Error_NAND' "$work/$tag.err" || fail "$at showed a flash error: $(said "$tag")"
    best="$(sed -n 's/^score: best \([0-9][0-9]*\)$/\1/p' "$work/$tag.out")"
    [ -n "$best" ] && [ "$best" -ge 1 ] || fail "$at showed no best score of a round: $(grep '^score: ' "$work/$tag.out")"
    run "flash$limit" "next$limit" --skip-boot --frames 5 --flash-limit "$limit"
    [ "$(status_of "next$limit")" = 0 ] || fail "the start after $at exited $(status_of "next$limit"): $(said "next$limit")"
    grep -qx "lobby: best score $best" "$work/next$limit.out" ||
      fail "the start after $at did not read the best score $best: $(grep '^lobby: best' "$work/next$limit.out")"
  fi
  [ -z "$(find "$work/flash$limit" -name '*.nandtmp')" ] || fail "$at left temporaries: $(ls -a "$work/flash$limit/$home")"
done

[ "$failures" -eq 0 ] && echo "all checks passed"
exit "$failures"
