#!/usr/bin/env bash
# A save cut short by a flash write result that stops the run
# (--flash-result write:R, the README's write:-8 among them) shows the fatal
# error (exit 5). On a new flash folder it leaves no file, and the next start
# is a new game: the lobby with best score 0 and nothing but the start-up
# line on standard error. Over the save that start made, it leaves the save
# byte for byte. The rows of the table run side by side.
# Usage: save_cut_short_test.sh GAME DISC_DIR
set -uo pipefail
game="$1"
disc="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unset ENGINE_DISC_ROOT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
home=engine/nand/title/00010000/4d4f4f56/data
# The README's -8 and the ways the save meets others that stop it (its unit
# tests hold them all): -128, what the flash answers when the host refuses
# the write; -4, the flash memory damaged; -2, busy at each of the six tries
# the save makes; 0, a write of no bytes.
results="-8 -128 -4 -2x6 0"

# run FOLDER TAG [more arguments]: a start of a few frames on the data
# folder $work/FOLDER; its output in TAG.out and TAG.err, its exit status in
# TAG.status, and the folder's files then (their names, sizes and sums) in
# TAG.files. Names beginning with a dot are left out: what a process leaves
# of a file it had not finished, which the next open of the name removes.
run() {
  local folder="$work/$1" tag="$2"
  shift 2
  XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$folder" timeout -s KILL 1700 \
    "$game" --disc "$disc" --headless --skip-boot --frames 5 "$@" >"$work/$tag.out" 2>"$work/$tag.err"
  echo $? >"$work/$tag.status"
  (cd "$folder" && find . -type f ! -name '.*' -printf '%p %s ' -exec md5sum {} \; | sort) >"$work/$tag.files"
}
status_of() { cat "$work/$1.status"; }
said() { tail -3 "$work/$1.err"; }
# cut_short TAG WHAT: the start TAG stopped with the fatal error.
cut_short() {
  [ "$(status_of "$1")" = 5 ] || fail "$2 exited $(status_of "$1"), not 5: $(said "$1")"
  grep -q '^game: fatal: ' "$work/$1.err" || fail "$2 showed no fatal error: $(said "$1")"
}

for result in $results; do
  (
    run "$result" "first$result" --flash-result "write:$result"
    run "$result" "next$result"
    run "$result" "over$result" --flash-result "write:$result"
  ) &
done
wait

for result in $results; do
  at="a first save cut short by write:$result"
  cut_short "first$result" "$at"
  [ ! -s "$work/first$result.files" ] || fail "$at left files: $(cat "$work/first$result.files")"
  [ "$(status_of "next$result")" = 0 ] || fail "the start after $at exited $(status_of "next$result"): $(said "next$result")"
  grep -qx 'lobby: best score 0' "$work/next$result.out" ||
    fail "the start after $at showed no lobby with best score 0: $(grep '^lobby: ' "$work/next$result.out")"
  [ "$(wc -l <"$work/next$result.err")" = 1 ] && grep -q '^game: running headless ' "$work/next$result.err" ||
    fail "the start after $at said more than its start-up line: $(cat "$work/next$result.err")"
  grep -q "/$home/moonv.bin 511488 " "$work/next$result.files" || fail "the start after $at saved no whole profile"
  [ -z "$(find "$work/$result" -name '*.nandtmp')" ] || fail "$at: temporaries outlived the next start"

  at="a save over a save cut short by write:$result"
  cut_short "over$result" "$at"
  cmp -s "$work/next$result.files" "$work/over$result.files" ||
    fail "$at changed the save: $(diff "$work/next$result.files" "$work/over$result.files")"
done

[ "$failures" -eq 0 ] && echo "all checks passed"
exit "$failures"
