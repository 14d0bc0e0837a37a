#!/usr/bin/env bash
# Rewrites the golden images of the graphics tests from the current build.
# Review the changed images (git status tests/*/data, and look at
# them) before committing: a golden is only as good as the review it got.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" --target platform_tests
cd "$build/tests/platform"
ENGINE_BLESS_GOLDENS=1 ./platform_tests --gtest_filter='GXGolden*:HomeMenuPanelTest.*'
git -C "$root" status --short -- tests/platform/data
cmake --build "$build" --target render_tests
cd "$build/tests/render"
ENGINE_BLESS_GOLDENS=1 ./render_tests --gtest_filter='*Golden*'
git -C "$root" status --short -- tests/render/data
cmake --build "$build" --target scene_tests
cd "$build/tests/scene"
ENGINE_BLESS_GOLDENS=1 ./scene_tests --gtest_filter='*Golden*'
git -C "$root" status --short -- tests/scene/data
cmake --build "$build" --target entities_tests
cd "$build/tests/entities"
ENGINE_BLESS_GOLDENS=1 ./entities_tests --gtest_filter='*Golden*'
git -C "$root" status --short -- tests/entities/data
cmake --build "$build" --target game_tests
cd "$build/tests/game"
ENGINE_BLESS_GOLDENS=1 ./game_tests --gtest_filter='BootupTest.TheNoticeAtFullAlpha:BootupTest.ASplashPictureAtHalfAlphaOverWhite:BootupTest.FrameTenOfTheGeneratedMovie:ErrorScreenGoldenTest.*'
git -C "$root" status --short -- tests/game/data
