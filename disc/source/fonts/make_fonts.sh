#!/usr/bin/env bash
# Rewrites the disc's fonts (disc/Fonts/) from DejaVu Sans, the font of the
# Debian package fonts-dejavu-core, with the font tool of the build
# (BUILD_DIR, build/ by default): "main", 20 pixels, kerned, and "title", bold
# at 28 pixels on pages with a shadow. Commit the changed files; SOURCE.md
# beside the fonts records the source font's checksums.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="${FONTS_OUT:-$root/disc/Fonts}"
dejavu="${DEJAVU_DIR:-/usr/share/fonts/truetype/dejavu}"
cmake --build "$build" --target font_tool >/dev/null
mkdir -p "$out"
"$build/tools/font_tool" font "$dejavu/DejaVuSans.ttf" --name main --size 20 -o "$out" --kerning
"$build/tools/font_tool" font "$dejavu/DejaVuSans-Bold.ttf" --name title --size 28 -o "$out" --shadow 2,2
