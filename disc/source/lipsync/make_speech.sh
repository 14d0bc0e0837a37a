#!/usr/bin/env bash
# Rewrites the lip-sync data of every language folder of the disc
# (lipsync/<folder>/speech.bin, the folders of appConfig.lua's languagePaths)
# from speech.txt beside this script with the asset tool of the build
# (BUILD_DIR, build/ by default, or the one ASSET_TOOL names), under the disc
# (SPEECH_OUT, disc/ by default). Commit the changed files.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="${SPEECH_OUT:-$root/disc}"
tool="${ASSET_TOOL:-}"
if [ -z "$tool" ]; then
  cmake --build "$build" --target asset_tool >/dev/null
  tool="$build/tools/asset_tool"
fi
# Every language speaks the English line until it has its own.
for folder in English French_US French_EU Spanish_US Spanish_EU German Italian Dutch; do
  mkdir -p "$out/lipsync/$folder"
  "$tool" speech "$here/speech.txt" -o "$out/lipsync/$folder/speech.bin" >/dev/null
done
