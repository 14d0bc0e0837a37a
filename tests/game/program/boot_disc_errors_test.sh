#!/usr/bin/env bash
# Disc errors at any moment of the boot, the intro movie included (frames
# 196 to 315 of a run whose strap notice a press of A at frame 100 ends; the
# legal picture comes before it). One case per run of this script:
#   headless  a table of --drive-status runs, side by side: the drive's fatal
#             status (-1), one frame of it or a range, ends on the fatal
#             screen (its last frame written) with exit status 5; cover open
#             (4) shows the disc screen while it lasts, the movie plays on
#             and the lobby comes. Every run ends in time, and none prints a
#             line about the movie. Two runs of one input write the same
#             standard output and the same frames.
#   window    cover open during the movie in a window under a virtual
#             display (Xvfb): the window shows the disc screen, and closing
#             it ends the run at once, on that screen (power off, exit
#             status 0).
# Usage: boot_disc_errors_test.sh GAME DISC_DIR CASE
set -uo pipefail
game="$1"
disc="$2"
case="$3"
here="$(dirname "$0")"
work="$(mktemp -d)"
xvfb=""
cleanup() {
  [ -z "$xvfb" ] || { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT
unset ENGINE_DISC_ROOT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

disc_text='An error has occurred.  Press the Eject Button, remove the disc, and turn off the power to the console. Please read the Wii Operations Manual for further instructions.'
printf '100 1 buttons a\n102 1 buttons none\n' >"$work/press.input"

# Prints "screen" when the frame is white text on black (the disc screen
# or the fatal one), else what is wrong with it.
text_screen() {
  python3 - "$here" "$1" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from frame_png import text_on_black
white, stray, coloured = text_on_black(sys.argv[2])
print("screen" if white > 500 and stray == 0 and coloured == 0 else
      f"not a text screen: {white} white pixels, {stray} light ones outside the text, {coloured} coloured")
PY
}

# The movie's picture: its middle pixel is green.
movie_frame() {
  python3 - "$here" "$1" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from frame_png import read_rows
_, _, rows = read_rows(sys.argv[2])
r, g, b = rows[224][3 * 320:3 * 320 + 3]
print("movie" if g > 200 and r < 40 and b < 40 else f"not the movie: ({r}, {g}, {b}) in the middle")
PY
}

# One run: NAME FRAMES STATUS OPTIONS... (the drive status, then more
# options). The lobby comes by frame 360 when nothing stops the boot.
run() {
  local name="$1" frames="$2" status="$3"
  shift 3
  mkdir -p "$work/$name"
  XDG_CONFIG_HOME="$work/$name.config" XDG_DATA_HOME="$work/$name.data" timeout -s KILL 600 \
    "$game" --disc "$disc" --headless --frames "$frames" --input "$work/press.input" --drive-status "$status" \
    --dump-frames "$work/$name" "$@" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.status"
}

# Nothing on standard error but the start-up line and the lines given.
only_lines() {
  local name="$1"
  shift
  local pattern='^game: running headless'
  for line in "$@"; do pattern="$pattern|$line"; done
  local others
  others="$(grep -vE "$pattern" "$work/$name.err")"
  [ -z "$others" ] || fail "$name printed: $others"
}

case "$case" in
headless)
  fatal_runs="196-196 215-215 250-250 200-300 300-330 140-140 180-200"
  cover_runs="196-196 260-260 200-300 310-320"
  for range in $fatal_runs; do
    run "fatal_$range" 600 "-1@$range" --dump-every 1000 &
  done
  for range in $cover_runs; do
    run "cover_$range" 500 "4@$range" --dump-every 1000 &
  done
  run long 720 "4@240-540" --dump-every 20 &
  run again 720 "4@240-540" --dump-every 20 &
  wait

  for range in $fatal_runs; do
    name="fatal_$range"
    status="$(cat "$work/$name.status")"
    [ "$status" -eq 5 ] || fail "$name exited $status, not 5: $(tail -3 "$work/$name.err")"
    grep -qxF "game: fatal: $disc_text" "$work/$name.err" || fail "$name's fatal line: $(grep fatal "$work/$name.err")"
    only_lines "$name" '^game: fatal: '
    last="$work/$name/$(ls "$work/$name" | tail -1)"
    [ "$(text_screen "$last")" = "screen" ] || fail "$name's last frame $(basename "$last"): $(text_screen "$last")"
  done
  for name in $(for range in $cover_runs; do echo "cover_$range"; done) long again; do
    status="$(cat "$work/$name.status")"
    [ "$status" -eq 0 ] || fail "$name exited $status, not 0: $(tail -3 "$work/$name.err")"
    grep -q '^lobby level: first updateEntities' "$work/$name.out" || fail "$name never reached the lobby"
    [ "$(grep -c 'Error_DISC_01' "$work/$name.err")" -eq 1 ] || fail "$name did not report the open cover once"
    only_lines "$name" '^game: WARNING: Error_DISC_01: '
  done
  # The screen while the cover is open, the movie after it.
  [ "$(text_screen "$work/long/frame_000300.png")" = "screen" ] ||
    fail "frame 300 of the long run: $(text_screen "$work/long/frame_000300.png")"
  [ "$(movie_frame "$work/long/frame_000560.png")" = "movie" ] ||
    fail "frame 560 of the long run: $(movie_frame "$work/long/frame_000560.png")"
  cmp -s "$work/long.out" "$work/again.out" || fail "two runs of one input wrote different output"
  diff -rq "$work/long" "$work/again" >/dev/null || fail "two runs of one input wrote different frames"
  ;;
window)
  . "$here/../../support/xvfb.sh"
  start_xvfb "$work" 600
  export DISPLAY="$display"
  unset WAYLAND_DISPLAY
  mkdir -p "$work/window"
  # The replay keeps the run to the video rate: frame 300 comes 5 s in, and
  # the cover stays open for 25 s.
  XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" SDL_AUDIODRIVER=dummy timeout -s KILL 600 \
    "$game" --disc "$disc" --input "$work/press.input" --drive-status 4@240-1740 --frames 2400 --dump-frames "$work/window" \
    --dump-every 60 >"$work/window.out" 2>"$work/window.err" &
  run=$!
  for _ in $(seq 1200); do
    if [ -s "$work/window/frame_000300.png" ] || ! kill -0 "$run" 2>/dev/null; then break; fi
    sleep 0.05
  done
  grep -q 'running in a window' "$work/window.err" || fail "the run did not open a window: $(cat "$work/window.err")"
  # The window shows the screen once its picture has come through (the
  # cover stays open for 25 s).
  for _ in $(seq 100); do
    picture="$(python3 "$here/window_picture.py")"
    [ "$picture" = "disc screen" ] || ! kill -0 "$run" 2>/dev/null && break
    sleep 0.1
  done
  [ "$picture" = "disc screen" ] || fail "the window shows $picture"
  python3 "$here/close_window.py" || { fail "no window to close"; kill "$run" 2>/dev/null; }
  closed=$SECONDS
  wait "$run"
  status=$?
  [ "$status" -eq 0 ] || fail "the window run exited $status, not 0: $(tail -3 "$work/window.err")"
  grep -q '^power off$' "$work/window.out" || fail "the window run did not end with power off"
  [ $((SECONDS - closed)) -le 5 ] || fail "the run ended $((SECONDS - closed)) s after its window was closed"
  last="$work/window/$(ls "$work/window" | tail -1)"
  [ "$(text_screen "$last")" = "screen" ] || fail "the window's last frame $(basename "$last"): $(text_screen "$last")"
  ;;
*)
  echo "unknown case $case"
  exit 2
  ;;
esac
[ "$failures" -eq 0 ] && echo "$case: passed"
exit "$failures"
