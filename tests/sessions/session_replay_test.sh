#!/usr/bin/env bash
# The recorded session (herding_session.replay, from the first frame to the
# lobby after the herding game) run headless twice, each on its own
# configuration and flash: both exit 0 and report nothing, print the same
# lines, write the same frames (every 30th) and the same sound, play the
# whole flow (the lobby, the herding game with a score of at least 2, the
# lobby again) and save the same profile, which holds the final score where
# the disc keeps one ("bestScore", "roundScore"). A third run starts on the
# first run's flash: it loads that profile instead of making a new game, and
# the score in it survives.
# Usage: session_replay_test.sh GAME REPLAY DISC_DIR
set -uo pipefail
game="$1"
replay="$2"
disc="$3"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
unset ENGINE_DISC_ROOT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
home=engine/nand/title/00010000/4d4f4f56/data
length="$(sed -n 's/^# length \([0-9][0-9]*\)$/\1/p' "$replay")"
[ -n "$length" ] || { echo "FAIL: $replay names no length"; exit 1; }

# run NAME FRAMES [more arguments]: a headless run from the first frame with
# its own configuration and flash root.
run() {
  local name="$1" frames="$2"
  shift 2
  mkdir -p "$work/$name.data"
  XDG_CONFIG_HOME="$work/$name.config" XDG_DATA_HOME="$work/$name.data" timeout -s KILL 1700 \
    "$game" --disc "$disc" --headless --frames "$frames" --input "$replay" "$@" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.status"
}

start=$SECONDS
for name in one two; do
  mkdir -p "$work/$name"
  run "$name" "$length" --dump-frames "$work/$name" --dump-every 30 --audio-out "$work/$name.wav" &
done
wait
echo "two runs of $length frames side by side: $((SECONDS - start)) s"
for name in one two; do
  [ "$(cat "$work/$name.status")" -eq 0 ] || fail "the run $name exited $(cat "$work/$name.status"): $(cat "$work/$name.err")"
  [ "$(grep -vc '^game: running headless' "$work/$name.err")" -eq 0 ] ||
    fail "the run $name reports on standard error: $(cat "$work/$name.err")"
done

cmp -s "$work/one.out" "$work/two.out" || fail "two runs printed different lines: $(diff "$work/one.out" "$work/two.out")"
frames=$(((length + 29) / 30))
[ "$(ls "$work/one" | wc -l)" -eq "$frames" ] || fail "frames written: $(ls "$work/one" | wc -l), not $frames"
diff -rq "$work/one" "$work/two" >/dev/null || fail "two runs wrote different frames: $(diff -rq "$work/one" "$work/two")"
# 48 kHz stereo 16-bit, 1/60 s a frame, after the 44-byte header.
[ "$(stat -c %s "$work/one.wav")" -eq $((44 + length * 800 * 4)) ] ||
  fail "the sound is $(stat -c %s "$work/one.wav") bytes for $length frames"
cmp -s "$work/one.wav" "$work/two.wav" || fail "two runs wrote different sound"
python3 - "$work/one.wav" <<'PY' || fail "the sound is silent"
import sys
data = open(sys.argv[1], "rb").read()[44:]
sys.exit(0 if any(data) else 1)
PY

# The flow: the lobby, the herding game, the lobby again.
flow="$(grep -E '^(lobby|herding|score): (activated|deactivated)$' "$work/one.out" | tr '\n' ',')"
case "$flow" in
  *"lobby: activated,"*"herding: activated,"*"lobby: activated,"*) ;;
  *) fail "the session did not go lobby, herding, lobby: $flow" ;;
esac
score="$(sed -n 's/^herding: \(round over, \)\{0,1\}score \([0-9][0-9]*\)$/\2/p' "$work/one.out" | tail -1)"
[ -n "$score" ] && [ "$score" -ge 2 ] || fail "the herding game's final score is '${score}', not at least 2"

profile="$home/moonv.bin"
cmp -s "$work/one.data/$profile" "$work/two.data/$profile" || fail "two runs saved different profiles"
python3 "$here/profile_ints.py" "$work/one.data/$profile" >"$work/one.ints" || fail "the first run's profile cannot be read"
for key in bestScore roundScore; do
  saved="$(sed -n "s/^$key //p" "$work/one.ints")"
  if [ -n "$saved" ]; then
    [ "$saved" = "$score" ] || fail "the profile's $key is $saved, the herding game's score $score"
  else
    echo "note: the disc's profile keeps no $key"
  fi
done

# The third run: on the first run's flash, to the lobby.
cp -r "$work/one.data" "$work/three.data"
run three 400 --log debug
[ "$(cat "$work/three.status")" -eq 0 ] || fail "the third run exited $(cat "$work/three.status")"
grep -q 'load_readData calls NAND_Read' "$work/three.err" || fail "the third run did not load the profile"
! grep -q 'save_check calls NAND_check' "$work/three.err" || fail "the third run made a new game"
! grep -q 'Error_NAND' "$work/three.err" || fail "the third run showed a flash error"
grep -q '^lobby: activated$' "$work/three.out" || fail "the third run did not reach the lobby"
python3 "$here/profile_ints.py" "$work/three.data/$profile" >"$work/three.ints" || fail "the third run's profile cannot be read"
for key in bestScore; do
  saved="$(sed -n "s/^$key //p" "$work/one.ints")"
  [ -z "$saved" ] || [ "$(sed -n "s/^$key //p" "$work/three.ints")" = "$saved" ] ||
    fail "the third run's profile lost $key $saved: $(cat "$work/three.ints")"
done
echo "final score $score; profile: $(tr '\n' ' ' <"$work/one.ints")"

[ "$failures" -eq 0 ] && echo "1 passed, 0 failed" || { echo "0 passed, 1 failed"; exit 1; }
