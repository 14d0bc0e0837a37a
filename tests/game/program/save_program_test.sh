#!/usr/bin/env bash
# Saving in the program, on a fresh flash root: the first run makes a new
# game (space check, profile and banner written) and the lobby prints the
# player's name and a default; the second loads the file without a space
# check and saves it again at once; a run over a file with one data byte
# flipped is refused in a line naming it and shows flash error 7 until A is
# held, rewrites a good file from the defaults and exits 0. The README's
# examples of --flash-limit and --flash-result do what it says of them. Then
# flash folders with little room (--flash-limit). A new game's check asks room for
# its 34 blocks and for the copy a rewrite stages beside them: without it the
# start shows flash error 2, leaves for the data management screen once A is
# held (exit 6) and otherwise stays on it to the end (exit 0), two starts in
# a row, leaving no file. Over a save, the start checks for room to rewrite
# it (a copy of the profile file, 32 blocks): without it every start shows
# flash error 2, saying what is short, and leaves the save as it was; with
# it, a start with nothing new writes nothing, and a lobby that changes the
# profile and saves (a copy of the disc) keeps the change.
# Usage: save_program_test.sh GAME DISC_DIR
set -uo pipefail
game="$1"
disc="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
home="$work/data/engine/nand/title/00010000/4d4f4f56/data"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
run() {
  local n="$1"
  shift
  timeout -s KILL 1700 "$game" --disc "$disc" --headless --skip-boot --frames 120 --log debug "$@" >"$work/out$n" 2>"$work/err$n"
}

run 1 || fail "the first run exited $?: $(tail -3 "$work/err1")"
grep -q '^lobby: player VEYLA, best lap 90$' "$work/out1" || fail "the lobby did not print the profile: $(cat "$work/out1")"
[ "$(stat -c %s "$home/moonv.bin" 2>/dev/null)" = 511488 ] || fail "moonv.bin is not 511,488 bytes"
[ "$(stat -c %s "$home/banner.bin" 2>/dev/null)" = 29344 ] || fail "banner.bin is not 29,344 bytes"
grep -q 'save_check calls NAND_check' "$work/err1" || fail "the new game's save did not check for space"
good="$(md5sum <"$home/moonv.bin")"

run 2 || fail "the second run exited $?"
! grep -q 'save_check calls NAND_check' "$work/err2" || fail "the second run checked for space"
grep -q 'load_readData calls NAND_Read' "$work/err2" || fail "the second run did not load"
grep -q 'save_writeData calls NAND_Write' "$work/err2" || fail "the second run did not save at once"
grep -q '^lobby: player VEYLA, best lap 90$' "$work/out2" || fail "the second run's lobby: $(cat "$work/out2")"
! grep -q 'Error_NAND' "$work/err2" || fail "the second run showed a flash error"

printf '\x55' | dd of="$home/moonv.bin" bs=1 seek=100000 conv=notrunc 2>/dev/null
# The error screen waits until A is held: the replay holds it in the first
# frames.
printf '0 1 buttons a\n5 1 buttons none\n' >"$work/hold_a.input"
run 3 --input "$work/hold_a.input" || fail "the run over a damaged file exited $?"
grep -q 'WARNING: Error_NAND_07' "$work/err3" || fail "the damaged file showed no error 7: $(grep -i nand "$work/err3")"
grep -q "^game: ERROR: Save file \"$home/moonv.bin\" refused: its checksum does not match its contents " "$work/err3" ||
  fail "no line names the damaged file: $(grep -v DEBUG "$work/err3")"
[ "$(md5sum <"$home/moonv.bin")" = "$good" ] || fail "the damaged file was not rewritten from the defaults"
run 4 || fail "the run after the rewrite exited $?"
! grep -q 'Error_NAND' "$work/err4" || fail "the rewritten file is refused"
[ -z "$(find "$home" -name '*.nandtmp')" ] || fail "temporaries left: $(ls -a "$home")"

# The README's examples of the error screens on demand, side by side: a new
# flash folder of 40 blocks shows flash error 2 and A leaves for the data
# management screen; a write the flash answers -5 shows flash error 7 until
# A is held (without A, to the end of the run), then A deletes the file and
# the profile is saved again.
full="$work/full"
XDG_DATA_HOME="$full" run 5 --flash-limit 40 --input "$work/hold_a.input" &
pid5=$!
damaged="$work/damaged"
XDG_DATA_HOME="$damaged/held" run 6 --flash-result write:-5 --input "$work/hold_a.input" &
pid6=$!
XDG_DATA_HOME="$damaged/waits" run 7 --flash-result write:-5 &
pid7=$!
wait "$pid5"
status=$?
wait "$pid6" || fail "A on error 7 exited $?: $(tail -3 "$work/err6")"
wait "$pid7" || fail "error 7 without A exited $?: $(tail -3 "$work/err7")"
[ "$status" = 6 ] || fail "a new game without room exited $status, not 6 (data management): $(tail -3 "$work/err5")"
grep -q '^game: WARNING: Error_NAND_02: the flash memory is full; hold A to leave for the data management screen' "$work/err5" ||
  fail "no room for a new game showed no error 2: $(grep NAND "$work/err5")"
grep -q "^game: flash: $full/engine/nand: no room for 34 blocks of 16,384 bytes and a copy to rewrite them through (68 blocks): 40 free (the flash folder's limit: 40 blocks)\$" "$work/err5" ||
  fail "no line says what room is short: $(grep flash "$work/err5")"
[ -z "$(find "$full" -type f)" ] || fail "a new game without room left files: $(find "$full" -type f)"
for n in 6 7; do
  grep -q '^game: WARNING: Error_NAND_07: ' "$work/err$n" || fail "a damaged write (run $n) showed no error 7: $(grep -v DEBUG "$work/err$n")"
done
grep -q '^lobby: player VEYLA, best lap 90$' "$work/out6" || fail "A on error 7 did not go on to the lobby: $(cat "$work/out6")"
[ "$(stat -c %s "$damaged/held/engine/nand/title/00010000/4d4f4f56/data/moonv.bin" 2>/dev/null)" = 511488 ] ||
  fail "A on error 7 did not save the profile again"
! grep -q '^lobby: ' "$work/out7" || fail "error 7 without A did not stay: $(cat "$work/out7")"

# The table of free room: starts of a few frames, each folder's beside the
# others' in the background. start FOLDER TAG BLOCKS [DISC]: one start on
# the data folder $work/FOLDER, its output in out.TAG and err.TAG, its exit
# status in status.TAG.
start() {
  local folder="$work/$1" tag="$2" blocks="$3" from="${4:-$disc}"
  XDG_DATA_HOME="$folder" XDG_CONFIG_HOME="$folder/config" timeout -s KILL 1700 "$game" --disc "$from" \
    --headless --skip-boot --frames 5 --flash-limit "$blocks" >"$work/out.$tag" 2>"$work/err.$tag"
  echo $? >"$work/status.$tag"
}
status_of() { cat "$work/status.$1" 2>/dev/null; }
said() { grep -v DEBUG "$work/err.$1" | tail -3; }
in_lobby() { grep -q '^lobby: player VEYLA, best lap 90$' "$work/out.$1"; }

new_rooms="0 33 34 40 65 66"
for pass in 1 2; do
  for blocks in $new_rooms; do start "new$blocks" "new$blocks.$pass" "$blocks" & done
  wait
  for blocks in $new_rooms; do
    tag="new$blocks.$pass"
    at="a new home with $blocks blocks, start $pass"
    [ "$(status_of "$tag")" = 0 ] || fail "$at exited $(status_of "$tag"): $(said "$tag")"
    grep -q '^game: WARNING: Error_NAND_02: ' "$work/err.$tag" || fail "$at showed no error 2: $(said "$tag")"
    ! in_lobby "$tag" || fail "$at reached the lobby"
    [ -z "$(find "$work/new$blocks/engine" -type f)" ] || fail "$at left files: $(find "$work/new$blocks/engine" -type f)"
  done
done

# Homes holding the save runs 1 to 4 left (34 blocks) with ROOM blocks more
# free. The third start runs a copy of the disc whose lobby changes the
# profile and saves it.
changed="$work/changed-disc"
cp -r "$disc" "$changed"
printf '%s\n' '' 'local lobbyActivated = luaGamestate.onActivated' 'function luaGamestate:onActivated()' \
  '    lobbyActivated(self)' '    g_save:setInt("bestScore", g_save:getInt("bestScore") + 1)' '    Lua.saveGame()' 'end' \
  >>"$changed/Scripts/gamestates/lobby.lua"
banner="$(md5sum <"$home/banner.bin")"
files="$(cat "$home/moonv.bin" "$home/banner.bin" | md5sum)"
saved_rooms="0 16 32 60"
for room in $saved_rooms; do
  mkdir -p "$work/saved$room"
  cp -r "$work/data/engine" "$work/saved$room/"
  (
    for n in 1 2 3 4; do
      from="$disc"
      [ "$n" = 3 ] && from="$changed"
      start "saved$room" "saved$room.$n" $((34 + room)) "$from"
      [ "$n" = 2 ] && cat "$work/saved$room/engine/nand/title/00010000/4d4f4f56/data/"{moonv,banner}.bin | md5sum >"$work/sum.saved$room"
    done
  ) &
done
wait
for room in $saved_rooms; do
  folder="$work/saved$room/engine/nand/title/00010000/4d4f4f56/data"
  for n in 1 2 3 4; do
    tag="saved$room.$n"
    at="a save with $room blocks free, start $n"
    [ "$(status_of "$tag")" = 0 ] || fail "$at exited $(status_of "$tag"): $(said "$tag")"
    if [ "$room" -ge 32 ]; then
      in_lobby "$tag" || fail "$at did not reach the lobby: $(cat "$work/out.$tag")"
      ! grep -q 'Error_NAND' "$work/err.$tag" || fail "$at showed a flash error"
    else
      ! grep -q '^lobby: ' "$work/out.$tag" || fail "$at reached the lobby"
      grep -q '^game: WARNING: Error_NAND_02: ' "$work/err.$tag" || fail "$at showed no error 2: $(said "$tag")"
      grep -q "^game: flash: $work/saved$room/engine/nand: no room for a copy to rewrite $folder/moonv.bin through (32 blocks): $room free (the flash folder's limit: $((34 + room)) blocks)\$" "$work/err.$tag" ||
        fail "$at: no line says what room is short: $(said "$tag")"
    fi
  done
  # Nothing new: the save is as it was, byte for byte.
  [ "$(cat "$work/sum.saved$room")" = "$files" ] || fail "a save with $room blocks free changed with nothing new"
  if [ "$room" -ge 32 ]; then
    grep -q '^lobby: best score 1$' "$work/out.saved$room.4" || fail "a changed save with $room blocks free was not kept: $(cat "$work/out.saved$room.4")"
  else
    [ "$(md5sum <"$folder/moonv.bin")" = "$good" ] || fail "a save with $room blocks free changed"
  fi
  [ "$(md5sum <"$folder/banner.bin")" = "$banner" ] || fail "a save with $room blocks free: the banner changed"
  [ -z "$(find "$folder" -name '*.nandtmp')" ] || fail "a save with $room blocks free: temporaries left: $(ls -a "$folder")"
done

[ "$failures" -eq 0 ] && echo "all save checks passed"
exit "$failures"
