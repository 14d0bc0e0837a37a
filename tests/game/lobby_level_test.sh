#!/usr/bin/env bash
# The sample disc's lobby level as scripts/run.sh runs it: the factory made
# the lighting entity, both frames and the plain Lua entity native (each
# table holds its "cppEntPointer"), and the shade follows the lamp.
# Usage: lobby_level_test.sh PATH_TO_GAME DISC_DIR
set -uo pipefail
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
# The profile saves go to the run's own flash root.
export XDG_DATA_HOME="$work/data"
timeout -s KILL 120 "$1" --disc "$2" --headless --frames 300 >"$work/out" 2>"$work/err"
status=$?
failures=0
[ "$status" -eq 0 ] || { echo "FAIL: exited $status: $(cat "$work/err")"; failures=1; }
for line in "lobby level: native in g_level: lamp, lampShade, lights, note; in g_cameras: none" \
  "lobby level: the shade hangs at 0.0, 1.5, 6.0"; do
  grep -qxF "$line" "$work/out" || { echo "FAIL: no line \"$line\" in:"; cat "$work/out"; failures=1; }
done
exit "$failures"
