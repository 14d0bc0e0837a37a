#!/usr/bin/env bash
# Builds the tools for the data files (serz_dump, asset_tool) without the
# game or the tests, and says where they are.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh"
build="${BUILD_DIR:-$root/build}"
echo "build-tools: configuring the build in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
echo "build-tools: building serz_dump and asset_tool ([done/total] steps)"
cmake --build "$build" --target serz_dump asset_tool
echo "build-tools: $build/tools/serz_dump and $build/tools/asset_tool are ready"
