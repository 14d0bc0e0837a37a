#!/usr/bin/env bash
# Rewrites the disc's texture groups from the images beside this script with
# the asset tool of the build (BUILD_DIR, build/ by default). Commit the
# changed files under disc/Textures/.
set -euo pipefail
root="$(cd "$(dirname "$0")/../../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake --build "$build" --target asset_tool
mkdir -p "$root/disc/Textures/LotCheck"
# The icon the gamestate manager shows while the home menu is not available.
"$build/tools/asset_tool" group "$root/disc/Textures/LotCheck/homeMenuNotAvailable.TgWii" \
  --texture homeMenuNotAvailable="$root/disc/source/textures/homeMenuNotAvailable.png:C4" --binary
mkdir -p "$root/disc/Textures/UI"
# The inline icons of marked-up text, and the message boxes' backgrounds.
"$build/tools/asset_tool" group "$root/disc/Textures/UI/fontIcons.TgWii" \
  --texture icon_AButtonSmall="$root/disc/source/textures/icon_AButtonSmall.png:RGB5A3" --binary
"$build/tools/asset_tool" group "$root/disc/Textures/UI/messageBox.TgWii" \
  --texture message_00="$root/disc/source/textures/message_00.png:RGB5A3" \
  --texture message_01="$root/disc/source/textures/message_01.png:RGB5A3" --binary
# The lobby HUD's badge sprite (drawn by hud/make_images.py), kept loaded
# by the lobby level's texture resource.
"$build/tools/asset_tool" group "$root/disc/Textures/UI/hud.TgWii" \
  --texture badge="$root/disc/source/textures/hud/badge.png:RGB5A3" --binary
# The always-on state's cursors and disc icon (drawn by
# permanent/make_images.py), named by textureConfig.permanent.
"$build/tools/asset_tool" group "$root/disc/Textures/UI/Permanent.TgWii" \
  --texture cursorWand_fat="$root/disc/source/textures/permanent/cursorWand_fat.png:RGB5A3" \
  --texture cursorJournal="$root/disc/source/textures/permanent/cursorJournal.png:RGB5A3" \
  --texture cdicon="$root/disc/source/textures/permanent/cdicon.png:RGB5A3" --binary
mkdir -p "$root/disc/Textures/Particles"
# The particle textures of Scripts/Effects/quembraParticles.lua: a spark, a
# smoke puff and a 4 x 4 atlas of glow frames (images drawn by
# particles/make_images.py), and the herding level's feather (drawn by
# chickenrun/make_images.py; particles find their textures only in the
# groups loaded with the definitions, at start-up).
"$build/tools/asset_tool" group "$root/disc/Textures/Particles/particles.TgWii" \
  --texture spark="$root/disc/source/textures/particles/spark.png:RGB5A3" \
  --texture puff="$root/disc/source/textures/particles/puff.png:RGB5A3" \
  --texture atlas="$root/disc/source/textures/particles/atlas.png:RGB5A3" \
  --texture feather="$root/disc/source/textures/chickenrun/herdFeather.png:RGB5A3" --binary
mkdir -p "$root/disc/Textures/Backgrounds"
# The arena's camera impostor: its background picture, the picture's partner
# found by name, and the caption its onRender draws (images drawn by
# backgrounds/make_images.py).
"$build/tools/asset_tool" group "$root/disc/Textures/Backgrounds/arena.TgWii" \
  --texture arenaSky_0="$root/disc/source/textures/backgrounds/arenaSky_0.png:RGB565" \
  --texture arenaSky_1="$root/disc/source/textures/backgrounds/arenaSky_1.png:RGB565" \
  --texture arenaCaption="$root/disc/source/textures/backgrounds/arenaCaption.png:RGB5A3" --binary
# The save banner's image and icon (drawn by draw_banner.py), as texture
# palettes of one RGB5A3 image each.
"$build/tools/asset_tool" palette "$root/disc/Textures/banner.tpl" \
  --image "$root/disc/source/textures/banner.png:RGB5A3"
"$build/tools/asset_tool" palette "$root/disc/Textures/icon.tpl" \
  --image "$root/disc/source/textures/icon.png:RGB5A3"
# The herding level's textures (images drawn by chickenrun/make_images.py):
# the chickens' reference size, walk and scared frames and landing shadow,
# and the field, coop, dog, feather and digit images.
args=()
for name in chickenRef chickenWalk01 chickenWalk02 chickenWalk03 chickenWalk04 chickenScared01 \
    chickenScared02 chickenScared03 chickenShadow herdField herdCoop herdDog herdFeather \
    herdDigit0 herdDigit1 herdDigit2 herdDigit3 herdDigit4 herdDigit5 herdDigit6 herdDigit7 herdDigit8 herdDigit9; do
  args+=(--texture "$name=$root/disc/source/textures/chickenrun/$name.png:RGB5A3")
done
"$build/tools/asset_tool" group "$root/disc/Textures/chickenrun.TgWii" "${args[@]}" --binary
