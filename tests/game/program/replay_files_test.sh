#!/usr/bin/env bash
# Replay files of any length, files that cannot be read, and recordings of
# headless runs, through the program:
# - a replay of 20,000 lines (many a frame, as a window's pointer makes
#   them) plays to its end: the lobby sees the pointer and the press of A
#   its last lines make;
# - a replay that cannot be read is refused in one line naming it and why,
#   exit 2;
# - headless, --record-input writes the input the run fed: the --input
#   replay's, which replays as the same run (the same lines, and recorded
#   again, the same file); without --input, remote 1 at rest, which
#   replays as the same run too.
# The runs are independent and run side by side.
# Usage: replay_files_test.sh PATH_TO_GAME DEMO_REPLAY DISC_DIR
set -uo pipefail
game="$1"
demo="$2"
disc="$3"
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
# A run's lines, those of the background worker ("created") sorted: only
# their place among the others may vary.
lines() { { grep -v ': created$' "$work/$1.out"; grep ': created$' "$work/$1.out" | sort; }; }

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
run recording --frames 130 --input "$demo" --record-input "$work/recorded.input" &
run at_rest --frames 100 --record-input "$work/at_rest.input" &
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

[ "$(status recording)" -eq 0 ] || fail "the recording run exited $(status recording): $(cat "$work/recording.err")"
[ "$(status at_rest)" -eq 0 ] || fail "the run at rest exited $(status at_rest): $(cat "$work/at_rest.err")"
grep -q '^121 1 buttons plus$' "$work/recorded.input" || fail "recording: $(cat "$work/recorded.input")"
[ -z "$(grep -v '^#' "$work/at_rest.input")" ] || fail "recording at rest: $(cat "$work/at_rest.input")"
run replayed --frames 130 --input "$work/recorded.input" --record-input "$work/recorded_again.input" &
run rest_replayed --frames 100 --input "$work/at_rest.input" &
wait
[ "$(status replayed)" -eq 0 ] || fail "the recording replayed exited $(status replayed): $(cat "$work/replayed.err")"
[ "$(lines recording)" = "$(lines replayed)" ] ||
  fail "the recording replays differently: $(diff <(lines recording) <(lines replayed))"
cmp -s "$work/recorded.input" "$work/recorded_again.input" ||
  fail "recorded again: $(diff "$work/recorded.input" "$work/recorded_again.input")"
[ "$(status rest_replayed)" -eq 0 ] || fail "the recording at rest replayed: $(cat "$work/rest_replayed.err")"
[ "$(lines at_rest)" = "$(lines rest_replayed)" ] ||
  fail "the recording at rest replays differently: $(diff <(lines at_rest) <(lines rest_replayed))"

[ "$failures" -eq 0 ] && echo "1 passed, 0 failed" || { echo "0 passed, 1 failed"; exit 1; }
