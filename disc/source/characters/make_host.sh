#!/usr/bin/env bash
# Rewrites the host character's sources beside this script (make_host.py
# writes them; HOST_SOURCES_OUT puts them elsewhere) and the disc's files
# made from them with the asset tool of the build (BUILD_DIR, build/ by
# default, or the one ASSET_TOOL names): Characters/host.GeoWii and .TgWii
# and Animations/host/*.ban under the disc (HOST_OUT, disc/ by default).
# Commit the changed files.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="${HOST_OUT:-$root/disc}"
sources="${HOST_SOURCES_OUT:-$here}"
tool="${ASSET_TOOL:-}"
if [ -z "$tool" ]; then
  cmake --build "$build" --target asset_tool >/dev/null
  tool="$build/tools/asset_tool"
fi
python3 "$here/make_host.py" "$sources"
mkdir -p "$out/Characters" "$out/Animations/host"
# The model and its texture group share the name: a model entity loads both.
"$tool" model "$sources/host.txt" -o "$out/Characters/host.GeoWii" --binary >/dev/null
textures=()
for name in hostSkin hostMouth hostEyeWhite hostLid hostPupil hostCloth; do
  textures+=(--texture "$name=$sources/textures/$name.png:RGBA8")
done
"$tool" group "$out/Characters/host.TgWii" "${textures[@]}" --binary >/dev/null
for description in "$sources"/anims/*.txt; do
  name="$(basename "$description" .txt)"
  "$tool" ban "$description" -o "$out/Animations/host/$name.ban" --version 0.6 >/dev/null
done
