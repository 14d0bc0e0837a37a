// Skeletal animation files (".ban", versions 0.2 to 0.6) from readable
// descriptions (ANIMATION_FORMAT.md beside this file gives the language):
// translations are quantised to 11/11/10 bits over a per-bone scale and
// offset, rotations to the version's key words.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Asset
{

struct sAnimationRotationKey
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
    bool negate = false;
};

struct sAnimationBoneDescription
{
    std::string name;
    uint32_t rate = 0; // keys per second, version 0.6
    bool mirror = false;
    std::vector<std::array<float, 3>> translations;
    std::vector<sAnimationRotationKey> rotations;
};

struct sAnimationDescription
{
    std::string name;
    float duration = 0.0f;
    uint32_t flags = 0;
    float keyRate = 30.0f; // version 0.3
    std::vector<sAnimationBoneDescription> bones;
};

// False with a message naming the line on a line it cannot read.
bool parseAnimationDescription(const std::string& text, sAnimationDescription& out, std::string& error);

// The file of the description in the version (0.2, 0.3, 0.4, 0.5 or 0.6).
// False with a message for another version, a name longer than its field
// (63 characters for the clip, 16 for a 0.2 bone, 32 otherwise) or a track
// without keys.
bool writeAnimation(const sAnimationDescription& description, float version, std::vector<uint8_t>& bytes,
                    std::string& error);

// asset_tool ban DESCRIPTION -o OUT --version 0.2|0.3|0.4|0.5|0.6
int runAnimationCommand(int argc, char** argv);

} // namespace Asset
