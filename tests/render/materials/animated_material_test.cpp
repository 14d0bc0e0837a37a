// The animated material: texture coordinates that scroll with the game's
// clock, textures that flip through frames, at most one step per drawn frame.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "render/draw/draw_context.h"
#include "render/draw_start_up.h"
#include "render/materials/animated_material.h"
#include "render/textures/texture.h"
#include "tests/game/debug_capture_test_support.h"
#include "tests/render/materials/material_test_support.h"

namespace
{

using namespace mattest;
using cAnimated = cHcAnimatedMaterial;

using AnimatedMaterialTest = MaterialClockTest;

TEST_F(AnimatedMaterialTest, TheScrollIsTheFractionOfTimeTimesSpeed)
{
    // Each scroll is the fractional part of speed times time and keeps its sign: 0.25 × 5 = 1.25
    // gives 0.25, 0.25 × 4 = 1 gives 0, -0.25 × 5 = -1.25 gives -0.25, 0.5 × 5 = 2.5 gives 0.5,
    // and 1.5 × 0.5 gives 0.75.
    const struct
    {
        float speedU, speedV, time;
        float u, v;
    } cases[] = {
        {0.25f, 0.0f, 5.0f, 0.25f, 0.0f},
        {0.25f, 0.0f, 4.0f, 0.0f, 0.0f},
        {-0.25f, 0.5f, 5.0f, -0.25f, 0.5f},
        {0.0f, 1.5f, 0.5f, 0.0f, 0.75f},
    };
    for (const auto& c : cases)
    {
        // A new material for each case, so no scroll from an earlier case carries over.
        cAnimated material;
        material.setUVControllerCount(1);
        material.setUVController(0, {0, c.speedU, c.speedV});
        frameAt(c.time);
        material.update();
        // The matrix is read as 16 floats: the u and v scroll land in elements 8 and 9, while the
        // scale at elements 0 and 5 stays 1 and element 15 stays 0.
        const float* m = material.mUVControllers[0].mUVMatrix.m;
        EXPECT_FLOAT_EQ(m[8], c.u) << c.time;
        EXPECT_FLOAT_EQ(m[9], c.v) << c.time;
        EXPECT_EQ(m[0], 1.0f);
        EXPECT_EQ(m[5], 1.0f);
        EXPECT_EQ(m[15], 0.0f);
    }
}

TEST_F(AnimatedMaterialTest, TheAnimationStepsOncePerDrawnFrame)
{
    cAnimated material;
    // The technique has two passes, so the material can be set once for each pass within one drawn
    // frame.
    material.setShader(makeTechnique(cTechnique::VF_POSTEX, {}, 2));
    material.setUVControllerCount(1);
    material.setUVController(0, {0, 0.25f, 0.0f});
    cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
    cHcDrawContext context;
    draw.setDrawContext(context, false);
    frameAt(5.0f);
    draw.setMaterial(&material, 0, nullptr);
    gHcSimulationTime = 6.5f; // the same frame, drawn again later
    draw.setMaterial(&material, 1, nullptr);
    // Setting the material for pass 1 after the clock has moved on does not step it again: the
    // scroll still shows 0.25 from time 5.0, not a value worked from 6.5.
    EXPECT_FLOAT_EQ(material.mUVControllers[0].mUVMatrix.m[8], 0.25f);
    ++gHcDrawFrameNo;
    // Once the draw frame number moves on, update steps with the current time: 0.25 × 6.5 = 1.625
    // leaves 0.625.
    material.update();
    EXPECT_FLOAT_EQ(material.mUVControllers[0].mUVMatrix.m[8], 0.625f);
    // The draw context set at the start is cleared, so later tests see the draw interface without
    // it.
    draw.clearDrawContext(context, false);
}

TEST_F(AnimatedMaterialTest, AnAnimatorShowsTheFrameOfTheTimeInItsSlot)
{
    cHcTexture frames[4];
    for (int i = 0; i < 4; ++i)
        frames[i].setName(cFxName<char>(("flame" + std::to_string(i)).c_str()));
    cAnimated material;
    material.setTextureByNameCount(2);
    material.setTextureAnimatorCount(1);
    cAnimated::cTextureAnimator* animator = material.getTextureAnimator(0);
    ASSERT_NE(animator, nullptr);
    // The animator writes into texture slot 1, one of the two slots made above; slot 0 is never
    // touched and stays null.
    animator->setStageIndex(1);
    animator->setFrameRate(2.0f);
    animator->setFrameCount(4);
    for (int i = 0; i < 4; ++i)
        animator->mFrames[i] = &frames[i];
    // getFrame returns the name of the texture stored in that frame.
    EXPECT_EQ(animator->getFrame(3), cFxName<char>("flame3"));

    const struct
    {
        float time;
        int frame;
    } cases[] = {{5.2f, 2}, {0.0f, 0}, {1.9f, 3}, {2.0f, 0}, {-1.0f, 0}};
    // The frame is the whole part of time × rate, wrapped by the frame count: 5.2 × 2 = 10.4 gives
    // 10, which wraps to 2; 1.9 × 2 = 3.8 gives 3; 2.0 × 2 = 4 wraps to 0; and a negative time
    // gives frame 0.
    for (const auto& c : cases)
    {
        frameAt(c.time);
        material.update();
        EXPECT_EQ(material.getTexture(1), &frames[c.frame]) << c.time;
        EXPECT_EQ(material.getTexture(0), nullptr);
    }
}

// An animator below the count with no frames (a record the file did not
// fill, or zero frames) changes nothing.
TEST_F(AnimatedMaterialTest, AnAnimatorWithoutFramesIsSkipped)
{
    cHcTexture texture;
    cAnimated material;
    material.mTextures[0] = &texture;
    material.setTextureAnimatorCount(2);
    material.getTextureAnimator(0)->setFrameCount(0);
    // Animator 1 is marked active by hand but has no frames, and update must still leave slot 0
    // alone.
    material.getTextureAnimator(1)->mActive = true; // and frame count 0
    frameAt(3.0f);
    material.update();
    EXPECT_EQ(material.getTexture(0), &texture);
    // An animator whose frame count was set to 0 stays inactive.
    EXPECT_FALSE(material.getTextureAnimator(0)->mActive);
}

TEST_F(AnimatedMaterialTest, TheFrameArraysGoWithTheMaterial)
{
    const int before = gHcMainMemory->getUsedBytes();
    {
        cAnimated material;
        material.setTextureAnimatorCount(2);
        material.getTextureAnimator(0)->setFrameCount(4);
        material.getTextureAnimator(0)->setFrameCount(6); // the first array goes back at once
        material.getTextureAnimator(1)->setFrameCount(3);
        // Resizing frees the old array at once, so only the 6-entry and 3-entry arrays remain,
        // which is 9 texture pointers of main memory in use.
        EXPECT_EQ(gHcMainMemory->getUsedBytes() - before, static_cast<int>(9 * sizeof(cHcTexture*)));
        // The clone gets its own frame array with the same count instead of the original's
        // pointer, so deleting one does not free the other's.
        cHcBaseMaterial* copy = material.clone();
        ASSERT_NE(copy, nullptr);
        auto* animatedCopy = static_cast<cAnimated*>(copy);
        EXPECT_EQ(animatedCopy->getTextureAnimator(0)->getFrameCount(), 6);
        EXPECT_NE(animatedCopy->getTextureAnimator(0)->mFrames, material.getTextureAnimator(0)->mFrames);
        delete copy;
    }
    // With the clone deleted and the material out of scope, main memory is back where it started.
    EXPECT_EQ(gHcMainMemory->getUsedBytes(), before);
}

TEST_F(AnimatedMaterialTest, CloneCopiesEveryField)
{
    cAnimated material;
    material.setName(cFxName<char>("lava"));
    material.setAlphaRef(40);
    material.setDiffuse(cHcColour(1, 0.5f, 0, 1));
    material.setUVControllerCount(2);
    // Setting controller 1 also marks it active, and the clone must carry that flag over along
    // with the speeds.
    material.setUVController(1, {1, 0.5f, 0.25f});
    cHcBaseMaterial* copy = material.clone();
    auto* animated = dynamic_cast<cAnimated*>(copy);
    ASSERT_NE(animated, nullptr);
    EXPECT_EQ(animated->getName(), cFxName<char>("lava"));
    EXPECT_EQ(animated->getAlphaRef(), 40u);
    EXPECT_EQ(animated->mDiffuse, cHcColour(1, 0.5f, 0, 1));
    EXPECT_EQ(animated->getUVControllerCount(), 2);
    EXPECT_EQ(animated->getUVController(1).mSpeedU, 0.5f);
    EXPECT_TRUE(animated->mUVControllers[1].mActive);
    delete copy;
}

TEST_F(AnimatedMaterialTest, TheLastControllersScrollGoesIntoSlotThirty)
{
    cAnimated material;
    material.setShader(makeTechnique(cTechnique::VF_POSTEX, {}));
    material.setUVControllerCount(2);
    material.setUVController(0, {0, 0.25f, 0.0f});
    material.setUVController(1, {0, 0.1f, 0.05f});
    frameAt(5.0f);
    material.update();
    GXHostSetRecording(true);
    // Only the last controller's scroll is loaded, into texture matrix slot 30: 0.1 × 5 = 0.5 and
    // 0.05 × 5 = 0.25. Controller 0's scroll of 0.25 does not appear.
    material.apply(0, nullptr, true);
    GXHostSetRecording(false);
    EXPECT_EQ(recordedNamed("GXLoadTexMtxImm"),
              std::vector<std::string>{"GXLoadTexMtxImm({1, 0, 0, 0.5; 0, 1, 0, 0.25; 0, 0, 0, 0}, 30, 1)"});

    // Without controllers the slot keeps what was loaded before.
    cAnimated still;
    // The reset clears the calls recorded for the first material, so the check below sees only the
    // second apply.
    GXHostReset();
    GXHostSetRecording(true);
    still.apply(0, nullptr, true);
    GXHostSetRecording(false);
    EXPECT_TRUE(recordedNamed("GXLoadTexMtxImm").empty());
}

// The limits are 2 UV controllers and 4 texture animators. A larger count is cut down to the limit
// with an error, and an index at or past the count is refused with its own message.
TEST(AnimatedMaterial, RecordsBeyondTheirRoomAreRefused)
{
    cAnimated material;
    material.setName(cFxName<char>("water"));
    // The capture holds the most recent error text, and each check reads it straight after the
    // call that raised it.
    cDebugCapture capture;
    material.setUVControllerCount(3);
    EXPECT_EQ(errorText(capture.last()), "Material \"water\" cannot have 3 UV controllers: it keeps 2");
    EXPECT_EQ(material.getUVControllerCount(), 2);
    material.setUVController(2, {0, 1.0f, 1.0f});
    EXPECT_EQ(errorText(capture.last()), "Material \"water\" has 2 UV controllers: controller 2 refused");
    material.setTextureAnimatorCount(5);
    EXPECT_EQ(errorText(capture.last()), "Material \"water\" cannot have 5 texture animators: it keeps 4");
    // An animator index past the limit returns nullptr as well as reporting the error.
    EXPECT_EQ(material.getTextureAnimator(4), nullptr);
    EXPECT_EQ(errorText(capture.last()), "Material \"water\" has 4 texture animators: animator 4 refused");
    cAnimated::cTextureAnimator* animator = material.getTextureAnimator(3);
    animator->setFrameCount(2);
    animator->setFrame(2, cFxName<char>("ripple"));
    EXPECT_EQ(errorText(capture.last()), "Texture animator has 2 frames: frame 2 (\"ripple\") refused");
    // A frame name that finds no texture leaves the frame's texture null, and its name reads back
    // as a default name.
    animator->setFrame(1, cFxName<char>("no such ripple"));
    EXPECT_EQ(animator->getFrameTexture(1), nullptr);
    EXPECT_EQ(animator->getFrame(1), cFxName<char>());
}

TEST(AnimatedMaterial, AControllerReadsBackAsItsDescription)
{
    cAnimated material;
    material.setUVControllerCount(1);
    material.setUVController(0, {3, 0.5f, -0.125f});
    const cAnimated::cUVControllerDesc desc = material.getUVController(0);
    // The description reads back exactly as it was written, channel 3 included.
    EXPECT_EQ(desc.mUVChannel, 3u);
    EXPECT_EQ(desc.mSpeedU, 0.5f);
    EXPECT_EQ(desc.mSpeedV, -0.125f);
}

} // namespace
