// The clips of the animation tests: the bones Root and Arm over the disc
// folder "anims/".
#pragma once

#include <string>

#include "tests/foundation/file_test_environment.h"
#include "tests/scene/animation/ban_image_builder.h"

namespace animtest
{

// A clip of `duration` seconds, 10 keys a second: the arm's x is the key
// number times `step` plus `base`, the root stays at (4, 5, 6).
inline void writeTwoBoneClip(const std::string& name, float duration, float step, float base = 0.0f)
{
    bantest::sImage clip;
    clip.duration = duration;
    bantest::sBone root = bantest::stillBone("Root", 0.6f);
    root.translations = {bantest::packTranslation(4, 5, 6)};
    bantest::sBone arm = bantest::stillBone("Arm", 0.6f);
    arm.rate = 10;
    arm.scale = {step, 1.0f, 1.0f};
    arm.offset = {base, 0.0f, 0.0f};
    arm.translations.clear();
    arm.rotations.clear();
    const int keys = static_cast<int>(duration * 10.0f) + 1;
    for (int i = 0; i < keys; ++i)
    {
        arm.translations.push_back(bantest::packTranslation(static_cast<uint32_t>(i), 0, 0));
        arm.rotations.push_back(bantest::identity6());
    }
    clip.bones = {root, arm};
    cFileTestEnvironment::get().writeDiscFile("anims/" + name + ".ban", bantest::build(clip));
}

} // namespace animtest
