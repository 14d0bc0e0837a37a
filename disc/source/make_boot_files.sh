#!/usr/bin/env bash
# Writes the boot's disc files with the asset tool: the wrist-strap notice of
# each language folder (Textures/LotCheck/strapA_<folder>.TgWii holding
# "strapA_43" and "strapA_169"; strapA_.TgWii, for a console language with
# no folder, holds the English pictures), the legal notices
# (Textures/LotCheck/legal_US.TgWii and legal_EU.TgWii) from the pictures
# that textures/lotcheck/make_images.py draws, and the splash movie
# Movies/intro.thp: two seconds of the tool's test pattern at 60 frames a
# second.
# Usage: make_boot_files.sh [DISC_ROOT]  (default: the sample disc).
# ASSET_TOOL names the tool (default: BUILD_DIR, else build/, tools/asset_tool,
# built first). Commit the changed files of the sample disc.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${1:-$root/disc}"
if [ -z "${ASSET_TOOL:-}" ]; then
  build="${BUILD_DIR:-$root/build}"
  cmake --build "$build" --target asset_tool >/dev/null
  ASSET_TOOL="$build/tools/asset_tool"
fi
pictures="$root/disc/source/textures/lotcheck"
mkdir -p "$out/Textures/LotCheck" "$out/Movies"
for folder in English German French_US French_EU Spanish_US Spanish_EU Italian Dutch ""; do
  source="${folder:-English}"
  "$ASSET_TOOL" group "$out/Textures/LotCheck/strapA_$folder.TgWii" \
    --texture strapA_43="$pictures/strap_${source}_43.png:C4" \
    --texture strapA_169="$pictures/strap_${source}_169.png:C4" --binary >/dev/null
done
for region in US EU; do
  "$ASSET_TOOL" group "$out/Textures/LotCheck/legal_$region.TgWii" \
    --texture legal_$region="$pictures/legal_$region.png:C4" --binary >/dev/null
done
"$ASSET_TOOL" movie "$out/Movies/intro.thp" --pattern 120 --rate 60 >/dev/null
