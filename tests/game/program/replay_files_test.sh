#!/usr/bin/env bash
# Replay files of any length and files that cannot be read, through the
# program:
# - a replay of 20,000 lines (many a frame, as a window's pointer makes
#   them) plays to its end: the lobby sees the pointer and the press of A
#   its last lines make;
# - a replay that cannot be read is refused in one line naming it and why,
#   exit 2.
# The runs are independent and run side by side.
# Usage: replay_files_test.sh PATH_TO_GAME DISC_DIR
set -uo pipefail
game="$1"
disc="$2"
work="$(mktemp -d)"
trap 'chmod -R u+rwx "$work"; rm -rf "$work"' EXIT
unset ENGINE_DISC_ROOT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# run NAME ARGS...: the program headless in the lobby, its output in
# $work/NAME.out and .err and its exit status in $work/NAME.status. Each run
# has a flash root of its own (the profile it saves), as they run together.
run() {
  local name="$1"
  shift
  XDG_CONFIG_HOME="$work/$name.config" XDG_DATA_HOME="$work/$name.data" timeout -s KILL 1700 \
    "$game" --disc "$disc" --headless --skip-boot "$@" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.status"
}
status() { cat "$work/$1.status"; }

# 60 frames of 333 pointer moves across the screen, each frame's last taking
# the pointer off it (so that the lobby's marker stays), 17 more moves, then
# the pointer at column 160 and A pressed: 20,000 lines.
awk 'BEGIN {
  for (f = 0; f < 60; ++f) {
    for (k = 0; k < 332; ++k) printf "%d 1 pointer %.4f %.4f\n", f, k / 166 - 1, 0.5 - k / 664
    printf "%d 1 pointer off\n", f
  }
  for (k = 0; k < 17; ++k) printf "59 1 pointer %.4f 0\n", k / 17
  print "59 1 pointer off"
  print "60 1 pointer -0.5 0"
  print "61 1 buttons a"
}' >"$work/long.input"
[ "$(wc -l <"$work/long.input")" -eq 20000 ] || fail "the long replay has $(wc -l <"$work/long.input") lines"

mkdir "$work/folder"
printf '0 1 buttons a\n' >"$work/locked.input"
chmod 000 "$work/locked.input"

run long --frames 70 --input "$work/long.input" &
run missing --frames 5 --input "$work/missing.input" &
run folder --frames 5 --input "$work/folder" &
# Every read of it fails, whoever reads it.
run mem --frames 5 --input /proc/self/mem &
[ "$(id -u)" -eq 0 ] || run locked --frames 5 --input "$work/locked.input" &
wait

[ "$(status long)" -eq 0 ] || fail "the long replay exited $(status long): $(cat "$work/long.err")"
got="$(grep -E '^lobby: (A pressed|marker)' "$work/long.out")"
[ "$got" = "lobby: marker at column 160
lobby: A pressed on remote 1" ] || fail "the long replay's last lines were not seen: $got"

# name, the file, why
unreadable=("missing|$work/missing.input|No such file or directory" "folder|$work/folder|Is a directory"
  "mem|/proc/self/mem|Input/output error")
[ "$(id -u)" -eq 0 ] || unreadable+=("locked|$work/locked.input|Permission denied")
for case in "${unreadable[@]}"; do
  IFS='|' read -r name path why <<<"$case"
  [ "$(status "$name")" -eq 2 ] || fail "$name: exit $(status "$name")"
  [ "$(cat "$work/$name.err")" = "game: cannot read the input file $path: $why" ] ||
    fail "$name: $(cat "$work/$name.err")"
done

[ "$failures" -eq 0 ] && echo "1 passed, 0 failed" || { echo "0 passed, 1 failed"; exit 1; }
