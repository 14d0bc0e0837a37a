#!/usr/bin/env bash
# Builds tools for the data files without the game or the tests, and says
# where they are: the ones named (scripts/build-tools.sh string_tool), else
# serz_dump and asset_tool.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tools=("$@")
[ ${#tools[@]} -gt 0 ] || tools=(serz_dump asset_tool)
"$root/scripts/setup.sh"
build="${BUILD_DIR:-$root/build}"
echo "build-tools: configuring the build in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
echo "build-tools: building ${tools[*]} ([done/total] steps)"
cmake --build "$build" --target "${tools[@]}"
echo "build-tools: ${tools[*]/#/$build/tools/} ready"
