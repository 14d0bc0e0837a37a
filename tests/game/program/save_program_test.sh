#!/usr/bin/env bash
# Saving in the program, on a fresh flash root: the first run makes a new
# game (space check, profile and banner written) and the lobby prints the
# player's name and a default; the second loads the file without a space
# check and saves it again at once; a run over a file with one data byte
# flipped is refused in a line naming it and shows flash error 7 until A is
# held, rewrites a good file from the defaults and exits 0. Then a flash
# folder without room (--flash-limit): a new game's save finds no room for
# its 34 blocks, shows flash error 2 and leaves for
# the data management screen once A is held (exit 6), leaving no file; a
# save over the good file cannot write its copy, and the fatal error (exit
# 5) is told in "game:" lines naming the file and the host's answer, the file
# unchanged. Usage: save_program_test.sh GAME DISC_DIR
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

full="$work/full"
XDG_DATA_HOME="$full" run 5 --flash-limit 33 --input "$work/hold_a.input"
status=$?
[ "$status" = 6 ] || fail "a new game without room exited $status, not 6 (data management): $(tail -3 "$work/err5")"
grep -q 'WARNING: Error_NAND_02' "$work/err5" || fail "no room for a new game showed no error 2"
grep -q "^game: flash: $full/engine/nand: no room for 34 blocks of 16,384 bytes: 33 free (the flash folder's limit: 33 blocks)\$" "$work/err5" ||
  fail "no line says what room is short: $(grep flash "$work/err5")"
[ -z "$(find "$full" -type f)" ] || fail "a new game without room left files: $(find "$full" -type f)"
banner="$(md5sum <"$home/banner.bin")"
run 6 --flash-limit 34
status=$?
[ "$status" = 5 ] || fail "a save without room for its copy exited $status, not 5 (fatal)"
grep -q "^game: flash: $home/moonv.bin: cannot write: No space left on device (the flash folder's limit: 34 blocks)\$" "$work/err6" ||
  fail "no line names the file and the host's answer: $(grep -v DEBUG "$work/err6")"
grep -q '^game: fatal: ' "$work/err6" || fail "the fatal error's line: $(grep -v DEBUG "$work/err6")"
! grep -v '^game: ' "$work/err6" | grep -q . || fail "lines without the prefix: $(grep -v '^game: ' "$work/err6")"
[ "$(md5sum <"$home/moonv.bin")" = "$good" ] && [ "$(md5sum <"$home/banner.bin")" = "$banner" ] ||
  fail "the save without room changed the files"
[ -z "$(find "$home" -name '*.nandtmp')" ] || fail "the save without room left temporaries: $(ls -a "$home")"

[ "$failures" -eq 0 ] && echo "all save checks passed"
exit "$failures"
