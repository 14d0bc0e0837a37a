#!/usr/bin/env bash
# Rewrites the disc's string databases (disc/Text/system_*.str) from the texts
# beside this script with the string tool of the build (BUILD_DIR, build/ by
# default). Commit the changed files.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="${TEXT_OUT:-$root/disc/Text}"
cmake --build "$build" --target string_tool >/dev/null
mkdir -p "$out"
for language in en fr es de it nl; do
  "$build/tools/string_tool" build "$here/system_$language.txt" -o "$out/system_$language.str"
done
