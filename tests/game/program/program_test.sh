#!/usr/bin/env bash
# Runs the built program the way a user does: headless runs that end by the
# frame limit and by SIGTERM, --help, a display that does not answer, a
# settings file with a bad line, each kind of bad command line, and disc
# directories and --audio-out files that cannot be used.
# Usage: program_test.sh PATH_TO_GAME
set -uo pipefail
game="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
# The profile saves go to the run's own flash root.
export XDG_DATA_HOME="$work/data"
unset ENGINE_DISC_ROOT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A run ends with exit 0, and standard error holds the start-up line only.
# The sanitizer builds draw the scene several times slower: the limit only
# catches a run that never ends.
timeout -s KILL 1700 "$game" --headless --frames 600 >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] || fail "--frames 600 exited $status"
[ "$(wc -l <"$work/err")" -eq 1 ] && grep -q '^game: running headless from the disc .* for 600 frames; Ctrl+C' "$work/err" ||
  fail "--frames 600 standard error: $(cat "$work/err")"
[ -f "$XDG_CONFIG_HOME/engine/settings" ] || fail "no settings file written"
# What a user reads of a bare run: the start-up line, the sample disc's
# lines (at most one a second of each gamestate) and "power off".
[ "$(cat "$work/out" "$work/err" | wc -l)" -le 36 ] || fail "--frames 600 printed $(cat "$work/out" | wc -l) lines"
tail -n 1 "$work/out" | grep -q '^power off$' || fail "--frames 600 did not end with power off"

# --help: the options from the table, the controls, exit 0.
timeout -s KILL 1700 "$game" --help >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] && [ ! -s "$work/err" ] || fail "--help exited $status: $(cat "$work/err")"
for expected in '--disc DIR' '--headless' '--frames N' '--dump-frames DIR' '--dump-every N' '--log LEVEL' \
  'Controls:' 'Ctrl+C'; do
  grep -q -- "$expected" "$work/out" || fail "--help does not mention $expected"
done

# A display that does not answer: one line, exit 1 (never a run on SDL's
# driver that shows nothing). A number no X server of this machine uses.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
timeout -s KILL 1700 env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=":$display" "$game" --frames 5 \
  >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 1 ] || fail "DISPLAY=:$display exited $status"
[ "$(wc -l <"$work/err")" -eq 1 ] && grep -q '^game: cannot open a window' "$work/err" ||
  fail "DISPLAY=:$display standard error: $(cat "$work/err")"

# SIGTERM presses power: the run still ends with exit 0, whether the signal
# comes as soon as the start-up line is out (the game is still starting) or in
# the frame loop. (timeout passes SIGTERM on, and ends a run that ignored it.)
for delay in 0 0.5; do
  # The last run's files go first, so that its line is not taken for this one's.
  rm -f "$work/out" "$work/err"
  timeout -s KILL 1700 "$game" --headless >"$work/out" 2>"$work/err" &
  pid=$!
  # A loaded machine (sanitizer builds under a parallel test run) can take
  # seconds to reach main: wait for the line as long as the run may last, so
  # the signal is never sent before the handler is in place.
  for _ in $(seq 600); do
    [ -s "$work/err" ] && break
    sleep 0.1
  done
  [ -s "$work/err" ] || fail "SIGTERM run: no start-up line within 60 s"
  sleep "$delay"
  kill -TERM "$pid"
  wait "$pid"
  status=$?
  [ "$status" -eq 0 ] || fail "SIGTERM $delay s after the start-up line exited $status"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "SIGTERM run standard error: $(cat "$work/err")"
done

# --dump-frames writes each shown frame as a PNG of the render mode's size.
timeout -s KILL 1700 "$game" --headless --frames 3 --dump-frames "$work/frames" >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] || fail "--dump-frames run exited $status: $(cat "$work/err")"
count=$(ls "$work/frames" 2>/dev/null | grep -c '^frame_[0-9]*\.png$')
[ "$count" -ge 1 ] || fail "--dump-frames wrote no frame"
first="$(ls "$work/frames" 2>/dev/null | head -n 1)"
if [ -n "$first" ]; then
  # PNG signature, then the IHDR chunk's width and height (big-endian).
  header="$(od -A n -t x1 -N 24 "$work/frames/$first" | tr -d ' \n')"
  [ "$header" = "89504e470d0a1a0a0000000d4948445200000280000001c0" ] ||
    fail "$first is not a 640 x 448 PNG: $header"
fi

# --audio-out writes the sound as a 48 kHz stereo WAV, 1/60 s a frame: 120
# frames are 96,000 frames of 4 bytes, the sample disc's lobby heard in them
# (audio_program_test.sh looks closer).
timeout -s KILL 1700 "$game" --headless --skip-boot --frames 120 --audio-out "$work/out.wav" >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] || fail "--audio-out run exited $status: $(cat "$work/err")"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "--audio-out run standard error: $(cat "$work/err")"
[ "$(stat -c %s "$work/out.wav" 2>/dev/null)" = 384044 ] || fail "out.wav is not 44 + 384000 bytes"
[ "$(od -A n -t x1 -N 12 "$work/out.wav" | tr -d ' \n')" = 5249464624dc050057415645 ] ||
  fail "out.wav has no RIFF header for 384000 bytes of data"
! tail -c 384000 "$work/out.wav" | cmp -s - <(head -c 384000 /dev/zero) || fail "out.wav is silent"

# A bad settings line: one message naming the file and line, then defaults.
printf 'language = English\naspect = 5:4\n' >"$XDG_CONFIG_HOME/engine/settings"
timeout -s KILL 1700 "$game" --headless --frames 10 >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 0 ] || fail "bad settings run exited $status"
[ "$(grep -c '^game: settings: ' "$work/err")" -eq 1 ] && grep -q 'settings:2: "5:4" is no value of aspect' "$work/err" ||
  fail "bad settings message: $(cat "$work/err")"

# Bad command lines: one line naming the fault, exit 2; a disc directory
# that cannot be used (from --disc or the environment): one line, exit 1.
touch "$work/file"
mkdir "$work/locked"
chmod 000 "$work/locked"
check_exit() {
  local expected_status="$1" expected="$2"
  shift 2
  timeout -s KILL 1700 env "$@" >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" -eq "$expected_status" ] || fail "$* exited $status, not $expected_status"
  [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q -- "^game: .*$expected" "$work/err" || fail "$*: $(cat "$work/err")"
}
check_refused() { check_exit 2 "$@"; }
check_unusable() { check_exit 1 "$@"; }
check_unusable '--disc: the disc directory "/nonexistent/disc" does not exist' "$game" --disc /nonexistent/disc
check_unusable "--disc: the disc directory \"$work/file\" is not a directory" "$game" --headless --disc "$work/file"
check_refused '--disc needs a directory, not an empty name' "$game" --disc ""
check_refused 'unknown option "--disc=/tmp" (write "--disc VALUE", two words)' "$game" --disc=/tmp
check_refused '--disc needs a directory' "$game" --disc
check_refused 'unknown option "--fast"' "$game" --fast
check_refused 'unknown option "extra"' "$game" --headless extra
check_refused 'unknown option "--bo\\ngus"' "$game" $'--bo\ngus'
check_refused 'unknown option "\\x1b\[31m"' "$game" $'\e[31m'
check_refused '--log needs quiet, error, warning or debug, not "loud"' "$game" --log loud
check_refused '--frames needs a whole number' "$game" --frames 0
check_refused '--frames needs a whole number' "$game" --frames ten
check_refused '--dump-every needs a whole number' "$game" --dump-every -1
check_refused '--audio-out needs a file name' "$game" --audio-out
check_refused '--audio-out needs a file name' "$game" --audio-out ""
# An --audio-out file that cannot be written: one line naming it, exit 1;
# in a folder that does not exist, or on a device that takes no bytes (which
# refuses root too).
for file in "$work/none/out.wav" /dev/full; do
  check_unusable "Cannot write $file: " "$game" --headless --frames 1 --audio-out "$file"
done
timeout -s KILL 1700 "$game" --headless --frames 1 --dump-frames "$work/file/frames" >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 1 ] && [ "$(wc -l <"$work/err")" -eq 1 ] && grep -q '^game: .*frame directory' "$work/err" ||
  fail "an unusable --dump-frames directory: exit $status: $(cat "$work/err")"
check_unusable 'ENGINE_DISC_ROOT: the disc directory "/nonexistent/disc" does not exist' \
  ENGINE_DISC_ROOT=/nonexistent/disc "$game" --headless --frames 1
check_unusable "ENGINE_DISC_ROOT: the disc directory \"$work/file\" is not a directory" \
  ENGINE_DISC_ROOT="$work/file" "$game" --headless --frames 1
# A bad command line is named before the disc is looked at.
check_refused '--frames needs a whole number' "$game" --disc /nonexistent/disc --frames 0
# Root reads and writes every directory; the locked cases hold for other users only.
if [ "$(id -u)" -ne 0 ]; then
  check_unusable "--disc: the disc directory \"$work/locked\" cannot be read" "$game" --disc "$work/locked"
  check_unusable "Cannot write $work/locked/out.wav: " "$game" --headless --frames 1 --audio-out "$work/locked/out.wav"
fi
chmod 700 "$work/locked"

[ "$failures" -eq 0 ] && echo "all program checks passed"
exit "$failures"
