#!/usr/bin/env bash
# Builds the game program and runs it (on the sample disc unless --disc DIR is
# given; every argument is passed on). Ctrl+C ends the run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build="${BUILD_DIR:-$root/build}"
echo "run: configuring the build in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
# The program's own target: "game" alone is the engine library of the same name.
echo "run: building the game ([done/total] steps; the first build takes minutes)"
cmake --build "$build" --target game_main
exec "$build/game/game" "$@"
