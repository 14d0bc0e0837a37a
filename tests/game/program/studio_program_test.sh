#!/usr/bin/env bash
# The studio through the program, from the lobby: button 1 loads it and goes
# there, the level's script asks the host for its welcome line one second
# after the studio became current, and B goes back to the lobby. Every file
# the studio names loads (nothing on standard error but the start-up line),
# whatever the factory makes of the host.
# Usage: studio_program_test.sh PATH_TO_GAME REPLAY DISC_DIR
set -uo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data"
unset ENGINE_DISC_ROOT
# The replay, then B at frame 150.
{ cat "$2"; printf '150 1 buttons b\n152 1 buttons none\n'; } >"$work/replay"
timeout -s KILL 1700 "$1" --disc "$3" --headless --skip-boot --frames 170 --input "$work/replay" \
  >"$work/out" 2>"$work/err"
status=$?
failures=0
[ "$status" -eq 0 ] || { echo "FAIL: exited $status: $(cat "$work/err")"; failures=1; }
if [ "$(grep -vc '^game: running headless' "$work/err")" -ne 0 ]; then
  echo "FAIL: reports on standard error:"; cat "$work/err"; failures=1
fi
# The studio's lines in order, between the lobby's.
expected="lobby: activated
studio: created
studio: activated
studio: the host says its welcome line
studio: deactivated
lobby: activated"
got="$(grep -E '^(lobby: activated|studio: (created|activated|the host says its welcome line|deactivated))$' "$work/out")"
[ "$got" = "$expected" ] || { echo "FAIL: expected the lines"; echo "$expected"; echo "got"; cat "$work/out"; failures=1; }
exit "$failures"
