#!/usr/bin/env bash
# A fatal error stops the game on the console's fatal-error screen (white
# text on black) and the run ends with exit status 5, one case per run:
#   flash   headless, --flash-result write:-8 (flash error 8 as the start-up
#           saves the profile): one "game: fatal:" line with the error's
#           text, and the screen is the last frame written, though
#           --dump-every would have passed it over
#   disc    headless, --drive-status -1 during the boot's first loads: the
#           same, the line and the screen with the drive's built-in sentence
#           rather than its message key
#   disc_load  the same during a load on the background worker (the herding
#           round's, after A on the lobby's "play" prompt): the worker
#           raises the error, the main thread shows the screen
#   window  the disc case in a window under a virtual display (Xvfb, as the
#           recorded session's window test runs it): the screen stays, frame
#           after frame, until the window is closed, and then the run ends
#           with exit status 5
# Usage: fatal_screen_test.sh GAME DISC_DIR CASE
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
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
unset ENGINE_DISC_ROOT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

disc_text='An error has occurred.  Press the Eject Button, remove the disc, and turn off the power to the console. Please read the Wii Operations Manual for further instructions.'
flash_text='The Wii System Memory could not be read or written. See the Wii Operations Manual for details.'

# Prints "fatal screen" when the frame is white text on black: every pixel
# grey, the light ones inside the text's area (x 20 to 620, from y 120
# down), some of them white; else what is wrong with it.
fatal_screen() {
  python3 - "$here" "$1" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
from frame_png import text_on_black
white, stray, coloured = text_on_black(sys.argv[2])
print("fatal screen" if white > 500 and stray == 0 and coloured == 0 else
      f"not the fatal screen: {white} white pixels, {stray} light ones outside the text, {coloured} coloured")
PY
}

# One headless run that ends on the fatal error: NAME TEXT OPTIONS...
headless_fatal() {
  local name="$1" text="$2"
  shift 2
  mkdir -p "$work/$name"
  timeout -s KILL 1700 "$game" --disc "$disc" --headless --frames 600 --dump-frames "$work/$name" \
    --dump-every 1000 "$@" >"$work/$name.out" 2>"$work/$name.err"
  local status=$?
  [ "$status" -eq 5 ] || fail "the $name run exited $status, not 5: $(tail -3 "$work/$name.err")"
  [ "$(grep -c '^game: fatal: ' "$work/$name.err")" -eq 1 ] && grep -qxF "game: fatal: $text" "$work/$name.err" ||
    fail "the $name run's fatal line: $(grep 'fatal' "$work/$name.err")"
  ! grep -q '^power off$' "$work/$name.out" || fail "the $name run went on to power off"
  # Frame 0 by --dump-every, and the screen after it.
  local frames
  frames="$(ls "$work/$name")"
  [ "$(echo "$frames" | wc -l)" -eq 2 ] || fail "the $name run wrote the frames $(echo $frames)"
  local last="$work/$name/$(echo "$frames" | tail -1)"
  [ "$(fatal_screen "$last")" = "fatal screen" ] || fail "the $name run's last frame: $(fatal_screen "$last")"
}

case "$case" in
flash)
  headless_fatal flash "$flash_text" --skip-boot --flash-result write:-8
  ;;
disc)
  headless_fatal disc "$disc_text" --drive-status -1@0-60
  ! grep -q 'Error_DISC_04' "$work/disc.err" || fail "the key was printed: $(cat "$work/disc.err")"
  ;;
disc_load)
  # A on "play" (its middle at (320, 390)) at frame 60: the round's
  # gamestate loads on the worker in the frames after.
  printf '50 1 pointer 0 0.741\n60 1 buttons a\n62 1 buttons none\n' >"$work/play.input"
  headless_fatal load "$disc_text" --skip-boot --input "$work/play.input" --drive-status -1@55-70
  ;;
window)
  . "$here/../../support/xvfb.sh"
  start_xvfb "$work" 600
  export DISPLAY="$display"
  unset WAYLAND_DISPLAY
  mkdir -p "$work/window"
  SDL_AUDIODRIVER=dummy timeout -s KILL 600 "$game" --disc "$disc" --drive-status -1@0-60 \
    --dump-frames "$work/window" --dump-every 60 >"$work/window.out" 2>"$work/window.err" &
  run=$!
  # The screen comes once its first picture is drawn (the frames before are
  # the display's black; on a loaded machine, in real time, they may pass
  # a second or more); the two frames written after that, a second apart
  # each as the window shows them, show it still.
  first=""
  for _ in $(seq 1200); do
    for frame in "$work"/window/frame_*.png; do
      [ -s "$frame" ] && [ -z "$first" ] && [ "$(fatal_screen "$frame")" = "fatal screen" ] && first="$frame"
    done
    [ -n "$first" ] || ! kill -0 "$run" 2>/dev/null && break
    sleep 0.05
  done
  grep -q 'running in a window' "$work/window.err" || fail "the run did not open a window: $(cat "$work/window.err")"
  grep -qxF "game: fatal: $disc_text" "$work/window.err" || fail "the fatal line: $(grep fatal "$work/window.err")"
  if [ -z "$first" ]; then
    fail "no frame of the window shows the fatal screen"
  else
    number=$((10#$(basename "$first" .png | sed 's/frame_//')))
    later=$(((number / 60 + 1) * 60))
    for n in "$later" $((later + 60)); do
      frame="$work/window/$(printf 'frame_%06d.png' "$n")"
      for _ in $(seq 1200); do
        [ -s "$frame" ] || ! kill -0 "$run" 2>/dev/null && break
        sleep 0.05
      done
      [ -s "$frame" ] && [ "$(fatal_screen "$frame")" = "fatal screen" ] ||
        fail "frame $n of the window: $([ -s "$frame" ] && fatal_screen "$frame" || echo missing)"
    done
  fi
  kill -0 "$run" 2>/dev/null || fail "the run ended before its window was closed"
  python3 "$here/close_window.py" || { fail "no window to close"; kill "$run" 2>/dev/null; }
  wait "$run"
  status=$?
  [ "$status" -eq 5 ] || fail "the window run exited $status, not 5: $(tail -3 "$work/window.err")"
  [ "$(grep -c '^game: fatal: ' "$work/window.err")" -eq 1 ] || fail "fatal lines: $(grep fatal "$work/window.err")"
  ;;
*)
  echo "unknown case $case"
  exit 2
  ;;
esac
[ "$failures" -eq 0 ] && echo "$case: passed"
exit "$failures"
