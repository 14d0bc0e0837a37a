#!/usr/bin/env bash
# The recorded session (herding_session.replay: from the first frame through
# the lobby, a two-player herding round to its end and the score screen,
# back to the lobby) run headless twice, each on its own configuration and
# flash: both exit 0 and report nothing, print the same lines, write the same
# frames (every 30th) and the same sound, and save the same profile. The run
# plays the whole flow (the lobby starts a round for 2 players, the round
# ends with a score of at least 3 that both players share in, the score
# screen shows it and the best, the lobby again), and the profile holds that
# score as "roundScore" and "bestScore" and each player's as "roundScore1"
# and "roundScore2". A third run starts on the first run's flash: it loads
# that profile instead of making a new game, and its lobby shows the best
# score.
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

# The flow: the lobby starts a round for two players; the round runs to its
# end; the score screen shows its score and the best; the lobby again, which
# shows that best.
score="$(sed -n 's/^herding: round over, score \([0-9][0-9]*\)$/\1/p' "$work/one.out")"
[ "$(printf '%s\n' "$score" | grep -c .)" -eq 1 ] && [ "$score" -ge 3 ] ||
  fail "the herding round's final score is '${score}', not one score of at least 3"
flow="$(grep -E '^(lobby: (activated|herding for .*|best score .*)|herding: (activated|round over, .*)|score: (activated|round .*|best .*))$' \
  "$work/one.out" | tr '\n' ',')"
expected="lobby: activated,lobby: best score 0,lobby: herding for 2 players,herding: activated,herding: round over, score $score,"
expected+="score: activated,score: round $score,score: best $score,lobby: activated,lobby: best score $score,"
[ "$flow" = "$expected" ] || fail "the session's flow is
  $flow
not
  $expected"

profile="$home/moonv.bin"
cmp -s "$work/one.data/$profile" "$work/two.data/$profile" || fail "two runs saved different profiles"
python3 "$here/profile_ints.py" "$work/one.data/$profile" >"$work/one.ints" || fail "the first run's profile cannot be read"
ints() { sed -n "s/^$1 //p" "$2"; }
for key in bestScore roundScore; do
  [ "$(ints "$key" "$work/one.ints")" = "$score" ] ||
    fail "the profile's $key is '$(ints "$key" "$work/one.ints")', the round's score $score"
done
one="$(ints roundScore1 "$work/one.ints")" two="$(ints roundScore2 "$work/one.ints")"
[ -n "$one" ] && [ -n "$two" ] && [ "$one" -ge 1 ] && [ "$two" -ge 1 ] && [ $((one + two)) -eq "$score" ] ||
  fail "the players' scores in the profile are '$one' and '$two', not both scoring with $score between them"
for k in 3 4; do
  [ "$(ints "roundScore$k" "$work/one.ints")" = 0 ] || fail "player $k, not in the round, has roundScore$k $(ints "roundScore$k" "$work/one.ints")"
done

# The third run: on the first run's flash, to the lobby.
cp -r "$work/one.data" "$work/three.data"
run three 400 --log debug
[ "$(cat "$work/three.status")" -eq 0 ] || fail "the third run exited $(cat "$work/three.status")"
grep -q 'load_readData calls NAND_Read' "$work/three.err" || fail "the third run did not load the profile"
! grep -q 'save_check calls NAND_check' "$work/three.err" || fail "the third run made a new game"
! grep -q 'Error_NAND' "$work/three.err" || fail "the third run showed a flash error"
grep -q '^lobby: activated$' "$work/three.out" || fail "the third run did not reach the lobby"
grep -qx "lobby: best score $score" "$work/three.out" ||
  fail "the third run's lobby did not show the best score $score: $(grep '^lobby: best' "$work/three.out")"
python3 "$here/profile_ints.py" "$work/three.data/$profile" >"$work/three.ints" || fail "the third run's profile cannot be read"
[ "$(ints bestScore "$work/three.ints")" = "$score" ] || fail "the third run's profile lost bestScore $score: $(cat "$work/three.ints")"
echo "final score $score; profile: $(tr '\n' ' ' <"$work/one.ints")"

[ "$failures" -eq 0 ] && echo "1 passed, 0 failed" || { echo "0 passed, 1 failed"; exit 1; }
