// Runs `asset_tool ban` over descriptions: the file of each version is the
// one a test builds by hand from the same description, its keys decode
// within half a quantisation step, and what it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/maths/vector4.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "scene/animation/animation.h"
#include "tests/scene/animation/ban_image_builder.h"
#include "tests/support/scratch_folder.h"
#include "tests/tools/tool_run.h"

namespace
{

using tooltest::sRun;

std::string scratch(const std::string& name)
{
    return enginetest::testScratchFile(name);
}

// Every call overwrites the same description file, so the calls within one test must not overlap.
sRun runBan(const std::string& description, const std::string& arguments)
{
    const std::string input = scratch("description");
    std::ofstream(input, std::ios::binary) << description;
    return tooltest::runTool(ENGINE_BUILT_FILE(ASSET_TOOL_FILE), "ban '" + input + "' " + arguments, scratch("run"));
}

std::vector<unsigned char> readBytes(const std::string& path)
{
    const std::string text = tooltest::readText(path);
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Root's translations run x 0..2047, y 1..1 and z -10..1013, so their ranges are 2047, 0 and 1023
// steps' worth at a scale of exactly 1 (or 0). Each of Arm's tracks has one key, so its ranges are
// all zero.
const char* const kDescription = "name wave\n"
                                 "duration 1.5\n"
                                 "flags 0x01020304\n"
                                 "keyrate 60\n"
                                 "bone Root\n"
                                 "rate 30\n"
                                 "t 0 1 -10\n"
                                 "t 2047 1 1013\n"
                                 "r 0 0 0 1\n"
                                 "r 0.5 0.5 0.5 -0.5 negate\n"
                                 "r 0 0 0 1\n"
                                 "bone Arm   # one key each\n"
                                 "rate 10\n"
                                 "mirror 1\n"
                                 "t 0.5 0.25 3\n"
                                 "r 0 0 0 1\n";

// The description above, written field by field.
std::vector<unsigned char> handBuilt(float version)
{
    bantest::sImage image;
    image.version = version;
    image.name = "wave";
    image.duration = 1.5f;
    image.flags = 0x01020304;
    image.rate = 60.0f;
    bantest::sBone root;
    root.name = "Root";
    root.rate = 30;
    bantest::sBone arm;
    arm.name = "Arm";
    arm.rate = 10;
    arm.flags = {0, 0, 0, 1};
    // Version 0.3 stores the description's floats as they are; the fifth rotation value is 1 for
    // the key marked "negate".
    if (version == 0.3f)
    {
        root.floatTranslations = {{0, 1, -10}, {2047, 1, 1013}};
        root.floatRotations = {{0, 0, 0, 1, 0}, {0.5f, 0.5f, 0.5f, -0.5f, 1}, {0, 0, 0, 1, 0}};
        arm.floatTranslations = {{0.5f, 0.25f, 3}};
        arm.floatRotations = {{0, 0, 0, 1, 0}};
    }
    else
    {
        // Offsets are each axis's smallest value, scales its range over
        // 2047, 2047 and 1023 steps: exactly 1 here, or 0 for one value.
        root.scale = {1, 0, 1};
        root.offset = {0, 1, -10};
        // Steps are (value - offset) / scale per axis: for the second key, x (2047 - 0) / 1 =
        // 2047, y is 0 because its scale is 0, and z (1013 - -10) / 1 = 1023.
        root.translations = {bantest::packTranslation(0, 0, 0), bantest::packTranslation(2047, 0, 1023)};
        // A single key has a zero range, so the offset is the key itself and its packed steps are
        // 0.
        arm.scale = {0, 0, 0};
        arm.offset = {0.5f, 0.25f, 3};
        arm.translations = {0};
        if (version == 0.5f)
        {
            const std::array<uint16_t, 4> identity = {32768, 32768, 32768, 65534};
            root.rotations = {identity, {49152, 49152, 49152, 16384 | 1}, identity};
            arm.rotations = {identity};
        }
        else
        {
            // Version 0.6 encodes rotations differently from 0.5; its identity comes from the
            // builder rather than being written out here.
            const std::array<uint16_t, 4> identity = bantest::identity6();
            root.rotations = {identity, {24576 | 0x8000, 24576 | 0x8000, 49152, 0}, identity};
            arm.rotations = {identity};
        }
    }
    image.bones = {root, arm};
    return bantest::build(image);
}

TEST(AnimationToolTest, EachVersionIsTheFileBuiltByHandFromTheDescription)
{
    const char* versions[] = {"0.2", "0.3", "0.4", "0.5", "0.6"};
    // versions[v] is paired with bantest::kVersions[v], so both must list the same five versions
    // in the same order.
    for (int v = 0; v < 5; ++v)
    {
        SCOPED_TRACE(versions[v]);
        const std::string out = scratch(std::string("out") + versions[v]);
        const sRun run = runBan(kDescription, "-o '" + out + "' --version " + versions[v]);
        ASSERT_EQ(run.mStatus, 0) << run.mErrors;
        // Compared byte for byte, so any difference in a header field, padding or key order fails.
        EXPECT_EQ(readBytes(out), handBuilt(bantest::kVersions[v]));
    }
}

// Keys between the extremes land on the nearest step: the first and last
// decode within half a step of what the description says.
TEST(AnimationToolTest, FirstAndLastKeysDecodeWithinHalfAStep)
{
    const float first[3] = {0.3f, 0.1f, 1.0f};
    const float last[3] = {0.77f, 0.123f, 2.5f};
    const std::string description = "duration 1\nbone Tip\nrate 3\n"
                                    "t 0.3 0.1 1\nt 0.1 0.2 5.55\nt 1.7 -2.9 0.3\nt 0.77 0.123 2.5\n"
                                    "r 0 0 0 1\nr 0 0 0 1\nr 0 0 0 1\nr 0 0 0 1\n";
    // Ranges per axis: x 0.1..1.7 = 1.6, y -2.9..0.2 = 3.1, z 0.3..5.55 = 5.25, over 2047, 2047
    // and 1023 steps and halved; the 1.01 below allows for float rounding.
    const float halfStep[3] = {1.6f / 2047 / 2, 3.1f / 2047 / 2, 5.25f / 1023 / 2};
    cFxMemoryHeapPassThru heap;
    ASSERT_TRUE(heap.init("AnimationToolTest", 1 << 20));
    // Version 0.3 is left out because it keeps float keys, which are not quantised.
    for (const char* version : {"0.2", "0.4", "0.5", "0.6"})
    {
        SCOPED_TRACE(version);
        const std::string out = scratch("keys");
        ASSERT_EQ(runBan(description, "-o '" + out + "' --version " + version).mStatus, 0);
        const std::vector<unsigned char> bytes = readBytes(out);
        // The image is copied into the test's heap because cAnimation::load is given that heap;
        // nothing here frees the copy, so the check after the loop expects unload to give back the
        // image too.
        auto* image = static_cast<unsigned char*>(heap.alloc(static_cast<int>(bytes.size())));
        std::memcpy(image, bytes.data(), bytes.size());
        cAnimation* animation = cAnimation::load(image, static_cast<unsigned int>(bytes.size()), &heap);
        ASSERT_NE(animation, nullptr);
        cFxVector4 decoded;
        animation->getBoneFirstFrameTranslation(0, &decoded);
        EXPECT_NEAR(decoded.x, first[0], halfStep[0] * 1.01f);
        EXPECT_NEAR(decoded.y, first[1], halfStep[1] * 1.01f);
        EXPECT_NEAR(decoded.z, first[2], halfStep[2] * 1.01f);
        animation->getBoneLastFrameTranslation(0, &decoded);
        EXPECT_NEAR(decoded.x, last[0], halfStep[0] * 1.01f);
        EXPECT_NEAR(decoded.y, last[1], halfStep[1] * 1.01f);
        EXPECT_NEAR(decoded.z, last[2], halfStep[2] * 1.01f);
        cAnimation::unload(animation);
    }
    // Zero only if every load's allocations, the images included, were returned by unload.
    EXPECT_EQ(heap.getUsedBytes(), 0);
    heap.shutdown();
}

// Each case must fail with the expected status and message, and no output file may be left behind.
TEST(AnimationToolTest, WhatCannotBeWrittenIsRefused)
{
    const struct
    {
        std::string description;
        std::string version;
        int status;
        const char* error;
    } cases[] = {
        {"bone " + std::string(17, 'b') + "\nt 0 0 0\nr 0 0 0 1\n", "0.2", 1, "longer than 16 characters"},
        {"bone " + std::string(33, 'b') + "\nt 0 0 0\nr 0 0 0 1\n", "0.6", 1, "longer than 32 characters"},
        {"name " + std::string(64, 'n') + "\n", "0.4", 1, "longer than 63 characters"},
        {"bone Root\nr 0 0 0 1\n", "0.5", 1, "has a track without keys"},
        {"bone Root\nt 0 0 0\n", "0.3", 1, "has a track without keys"},
        {"t 0 0 0\n", "0.6", 1, "line 1"},
        {"bone Root\nr 0 0 0\n", "0.6", 1, "line 2"},
        {"bone Root\nt 0 0 0\nr 0 0 0 1\n", "0.7", 2, "usage"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        const std::string out = scratch("refused");
        // Removed first so that the check below cannot see a file written by an earlier case.
        std::remove(out.c_str());
        const sRun run = runBan(c.description, "-o '" + out + "' --version " + c.version);
        EXPECT_EQ(run.mStatus, c.status);
        EXPECT_NE(run.mErrors.find(c.error), std::string::npos) << run.mErrors;
        EXPECT_FALSE(std::ifstream(out).good());
    }
    // A bone name of exactly 16 characters fills a 0.2 field.
    EXPECT_EQ(runBan("bone " + std::string(16, 'b') + "\nt 0 0 0\nr 0 0 0 1\n",
                     "-o '" + scratch("full") + "' --version 0.2")
                  .mStatus,
              0);
}

} // namespace
