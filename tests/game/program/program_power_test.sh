#!/usr/bin/env bash
# Power reaches a script that never returns: on discs whose level
# configuration, first gamestate, neighbouring gamestate, level script or
# frame update loops for ever, one SIGTERM ends the headless run cleanly
# (exit 0, "power off") at once. Usage: program_power_test.sh GAME DISC
set -uo pipefail
game="$1"
sample="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config"
# The profile saves go to the run's own flash root.
export XDG_DATA_HOME="$work/data"
unset ENGINE_DISC_ROOT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# loops NAME FILE LINE: a copy of the sample disc with LINE put at the top of
# FILE (or, for onUpdate, inside it).
loops() {
  rm -rf "$work/$1"
  cp -r "$sample" "$work/$1"
  printf '%s\n' "$3" | cat - "$work/$1/$2" >"$work/$1/$2.new"
  mv "$work/$1/$2.new" "$work/$1/$2"
}
loops level-config Scripts/levelConfig.lua 'while true do end'
loops first-gamestate Scripts/gamestates/lobby.lua 'while true do end'
loops neighbour Scripts/gamestates/arena.lua 'while true do end'
loops level Scripts/levels/lobbyLevel.lua 'while true do end'
loops update Scripts/gamestates/lobby.lua ''
sed -i 's/^    frames = frames + 1$/    while true do end/' "$work/update/Scripts/gamestates/lobby.lua"

for name in level-config first-gamestate neighbour level update; do
  # The last run's files go first: the wait below must not take the last
  # run's start-up line for this one's.
  rm -f "$work/out" "$work/err"
  "$game" --disc "$work/$name" --headless --skip-boot >"$work/out" 2>"$work/err" &
  pid=$!
  # Wait for the start-up line, as long as a loaded machine may take.
  for _ in $(seq 600); do
    [ -s "$work/err" ] && break
    sleep 0.1
  done
  # The loops begin at once after the line (the worker's in the first frame).
  sleep 0.2
  kill -TERM "$pid"
  # One press ends it: well within the second after which a second signal
  # would end the process the hard way (exit 143).
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then
    fail "$name: still running 5 s after SIGTERM"
    kill -KILL "$pid"
  fi
  wait "$pid"
  status=$?
  [ "$status" -eq 0 ] || fail "$name: exit $status: $(cat "$work/err")"
  tail -n 1 "$work/out" | grep -q '^power off$' || fail "$name: no power off: $(tail -n 3 "$work/out")"
  [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$name: standard error: $(cat "$work/err")"
done

[ "$failures" -eq 0 ] && echo "all power checks passed"
exit "$failures"
