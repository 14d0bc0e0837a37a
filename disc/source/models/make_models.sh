#!/usr/bin/env bash
# Rewrites the lobby's scenery models and their texture groups (Models/) from
# the descriptions and images beside this script with the asset tool of the
# build (BUILD_DIR, build/ by default); the images come from make_images.py.
# Commit the changed files under disc/Models/. The cube has its own command
# (cube.txt says it).
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
source="$root/disc/source/models"
cmake --build "$build" --target asset_tool
python3 "$source/make_images.py"
# Each model's texture group has the model's name: a model entity loads both.
while read -r name texture; do
  "$build/tools/asset_tool" model "$source/$name.txt" -o "$root/disc/Models/$name.GeoWii" --binary
  "$build/tools/asset_tool" group "$root/disc/Models/$name.TgWii" \
    --texture "$texture=$source/$texture.png:RGB565" --binary
done <<'LIST'
floor floorChecker
pillar pillarStripes
fencePost fenceWood
LIST
# The herding field finds its grass by name in the level's texture group
# (disc/source/textures/make_groups.sh): no group of its own.
"$build/tools/asset_tool" model "$source/herdField.txt" -o "$root/disc/Models/herdField.GeoWii" --binary
