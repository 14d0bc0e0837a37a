#!/usr/bin/env bash
# The recorded session in a window: the program (or scripts/run.sh, which
# builds and runs it) under a virtual display (Xvfb) replays the session for
# FRAMES frames (3,600 by default: 60 s at the video rate, the whole of
# herding_session.replay), exits 0 and shows the frames a headless run of
# the same replay writes (every 30th). The window run writes every frame it
# shows, and none stands out from its neighbours (frame_neighbours: a flash,
# a stray drawing, a scene's first or last frame unlike the next or the one
# before): the window draws every frame anyway, so writing them adds only
# their encoding, mostly in the time a run held to the video rate waits.
# The speakers are SDL's dummy device, which takes the sound at the real
# rate as a sound card would. Xvfb (Debian's xvfb, which scripts/setup.sh
# installs) runs on a display number of its own, whatever DISPLAY says, and
# ends with the test.
# Usage: session_window_test.sh GAME_OR_RUN_SH REPLAY DISC_DIR FRAME_NEIGHBOURS [FRAMES]
# With scripts/run.sh, set REFERENCE_GAME to the program it builds, for the
# headless run beside it (run.sh would build in the same folder twice).
# The window run's wall time is printed: at the video rate it is FRAMES / 60
# seconds at the least.
set -uo pipefail
game="$1"
replay="$2"
disc="$3"
neighbours="$4"
frames="${5:-3600}"
work="$(mktemp -d)"
xvfb=""
cleanup() {
  [ -z "$xvfb" ] || { kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; }
  rm -rf "$work"
}
trap cleanup EXIT
unset ENGINE_DISC_ROOT WAYLAND_DISPLAY
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A display of its own.
. "$(dirname "$0")/../support/xvfb.sh"
start_xvfb "$work" 1800

mkdir -p "$work/window" "$work/headless"
start=$SECONDS
SDL_AUDIODRIVER=dummy DISPLAY="$display" XDG_CONFIG_HOME="$work/window.config" XDG_DATA_HOME="$work/window.data" timeout -s KILL 1700 \
  "$game" --disc "$disc" --frames "$frames" --input "$replay" --dump-frames "$work/window" \
  >"$work/window.out" 2>"$work/window.err" &
window=$!
env -u DISPLAY XDG_CONFIG_HOME="$work/headless.config" XDG_DATA_HOME="$work/headless.data" timeout -s KILL 1700 \
  "${REFERENCE_GAME:-$game}" --disc "$disc" --headless --frames "$frames" --input "$replay" --dump-frames "$work/headless" --dump-every 30 \
  >"$work/headless.out" 2>"$work/headless.err"
headless_status=$?
wait "$window"
window_status=$?
echo "the window run of $frames frames took $((SECONDS - start)) s"

[ "$window_status" -eq 0 ] || fail "the window run exited $window_status: $(tail -5 "$work/window.err")"
[ "$headless_status" -eq 0 ] || fail "the headless run exited $headless_status: $(tail -5 "$work/headless.err")"
grep -q 'running in a window' "$work/window.err" || fail "the run did not open a window: $(cat "$work/window.err")"
! grep -q 'cannot open the speakers' "$work/window.err" || fail "the speakers did not open: $(cat "$work/window.err")"
grep -q '^power off$' "$work/window.out" || fail "the window run did not end with power off"
[ "$(ls "$work/window" | wc -l)" -eq "$frames" ] || fail "the window showed $(ls "$work/window" | wc -l) frames, not $frames"
count=$(((frames + 29) / 30))
[ "$(ls "$work/headless" | wc -l)" -eq "$count" ] || fail "the headless run wrote $(ls "$work/headless" | wc -l) frames, not $count"
different=""
for frame in "$work"/headless/frame_*.png; do
  name="$(basename "$frame")"
  cmp -s "$frame" "$work/window/$name" || different+="$(echo "$name" | sed 's/frame_0*\([0-9][0-9]*\)\.png/\1/') "
done
[ -z "$different" ] || fail "the window's frames differ from the headless run's at frames $different"
start=$SECONDS
"$neighbours" "$work/window" || fail "frames stand out from their neighbours (above)"
echo "the neighbours compared in $((SECONDS - start)) s"
# scripts/run.sh's own lines (set-up and build) before the program's.
grep -Ev '^(setup: |run: |ninja: |\[[0-9]+/[0-9]+\] )' "$work/window.out" | cmp -s - "$work/headless.out" ||
  fail "the window run printed other lines: $(diff "$work/window.out" "$work/headless.out")"

[ "$failures" -eq 0 ] && echo "1 passed, 0 failed" || { echo "0 passed, 1 failed"; exit 1; }
