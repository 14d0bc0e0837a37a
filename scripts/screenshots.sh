#!/usr/bin/env bash
# Writes the README's three pictures (docs/lobby.png, docs/herding.png,
# docs/score.png) from the recorded session (tests/sessions/): the game is
# built as scripts/run.sh builds it, plays the session headless with a fresh
# profile and dumps every 30th frame; the chosen frames are copied over.
# The frame numbers follow tests/sessions/herding_session.txt: change them
# when the session is recorded again.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
lobby_frame=360
herding_frame=630
score_frame=3210
last=$((score_frame + 1))
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" "$root/scripts/run.sh" --headless \
  --frames "$last" --input "$root/tests/sessions/herding_session.replay" \
  --dump-frames "$work/frames" --dump-every 30 >"$work/out" 2>"$work/err" ||
  { echo "screenshots: the session did not run: $(cat "$work/err")" >&2; exit 1; }
mkdir -p "$root/docs"
for pair in "lobby:$lobby_frame" "herding:$herding_frame" "score:$score_frame"; do
  name="${pair%%:*}"
  frame="$(printf 'frame_%06d.png' "${pair##*:}")"
  [ -f "$work/frames/$frame" ] || { echo "screenshots: no $frame (frame numbers are multiples of 30)" >&2; exit 1; }
  cp "$work/frames/$frame" "$root/docs/$name.png"
  echo "screenshots: docs/$name.png is $frame"
done
