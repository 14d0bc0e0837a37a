// Posing a model's transforms from animations: binding bones to transforms
// by name, posing from one animation or a blend, bind-pose scales, and the
// world matrices down the hierarchy.
#include "scene/animation/shape_animation_controller.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/text/name.h"
#include "render/draw/matrix_pipeline.h"
#include "scene/animation/animation.h"
#include "scene/geometry/geometry.h"
#include "tests/scene/animation/ban_image_builder.h"

namespace
{

using bantest::packTranslation;
using bantest::sBone;
using bantest::sImage;

// A 0.6 bone of one key: translation (x, y, z) in whole units and the
// 6-byte rotation words.
sBone bone(const std::string& name, uint32_t x, uint32_t y, uint32_t z,
           std::array<uint16_t, 4> rotation = bantest::identity6())
{
    sBone b;
    b.name = name;
    b.rate = 30;
    // The coordinates given in the tests are small enough to stay inside their packed fields.
    b.translations = {packTranslation(x, y, z)};
    b.rotations = {rotation};
    return b;
}

// Each test owns one pass-through heap that holds every animation image; TearDown unloads the
// animations before shutting the heap and expects it empty, so anything the tests allocate from
// mHeap and do not release fails the test.
class ShapeAnimationControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Called at the start of each test, before any controller is built.
        cShapeAnimationController::staticInit();
        // A heap of 1 << 22 = 4194304 bytes.
        ASSERT_TRUE(mHeap.init("ShapeAnimationControllerTest", 1 << 22));
    }
    void TearDown() override
    {
        // Unloading comes before the used-bytes check and the heap shutdown, because the images
        // live in mHeap.
        for (cAnimation* animation : mAnimations)
            cAnimation::unload(animation);
        for (cHcGeometry* geometry : mModels)
            delete geometry;
        EXPECT_EQ(mHeap.getUsedBytes(), 0);
        mHeap.shutdown();
    }

    // Transforms named and parented as given, bind pose the identity.
    cHcGeometry* model(const std::vector<std::pair<std::string, int>>& transforms)
    {
        auto* geometry = new cHcGeometry;
        // The count is set first so the name, parent and bind-pose arrays can be indexed up to it.
        geometry->setSourceLToPTransformCount(static_cast<int>(transforms.size()));
        for (std::size_t i = 0; i < transforms.size(); ++i)
        {
            geometry->setTransformName(static_cast<int>(i), cFxName<char>(transforms[i].first.c_str()));
            // A parent of -1 marks a root.
            geometry->mTransformDependencies[i] = transforms[i].second;
            geometry->mSourceLToPTransforms[i] = gIdentity;
        }
        mModels.push_back(geometry);
        return geometry;
    }

    cAnimation* animation(std::vector<sBone> bones, float version = 0.6f)
    {
        sImage description;
        description.version = version;
        description.bones = std::move(bones);
        const std::vector<unsigned char> bytes = bantest::build(description);
        // The image is copied into heap memory because load takes it together with the heap.
        auto* image = static_cast<unsigned char*>(mHeap.alloc(static_cast<int>(bytes.size())));
        std::memcpy(image, bytes.data(), bytes.size());
        cAnimation* loaded = cAnimation::load(image, static_cast<unsigned int>(bytes.size()), &mHeap);
        EXPECT_NE(loaded, nullptr);
        mAnimations.push_back(loaded);
        return loaded;
    }

    cFxMemoryHeapPassThru mHeap;
    std::vector<cAnimation*> mAnimations;
    std::vector<cHcGeometry*> mModels;
};

TEST_F(ShapeAnimationControllerTest, BonesBindToTransformsByNameIgnoringCaseOverTheNameLength)
{
    // long32 fills a 0.6 name field and long16 a 0.2 one exactly, so those names are written with
    // no terminator.
    const std::string long32(32, 'x');
    const std::string long16(16, 'y');
    cHcGeometry* geometry =
        model({{"Hips", -1}, {"SPINE", 0}, {long32 + "Tail", 1}, {long16 + "Z", 1}, {"spine", 0}});
    cShapeAnimationController controller;
    controller.initialise(2, geometry);
    ASSERT_TRUE(controller.addAnimation(
        animation({bone("hips", 0, 0, 0), bone("spine", 0, 0, 0), bone(long32, 0, 0, 0), bone("nothing", 0, 0, 0),
                   bone(long16, 0, 0, 0)})));
    sBone short16 = bone(long16, 0, 0, 0);
    // The second animation is a 0.2 file, so both names sit in 16-byte fields.
    ASSERT_TRUE(controller.addAnimation(animation({short16, bone(long32.substr(0, 16), 0, 0, 0)}, 0.2f)));

    // Indexed by bone in file order, it holds the bound transform index, or 0xFFFF when no
    // transform takes the bone.
    const uint16_t* six = controller.getBinder(0).getBoneMap();
    // The first transform of a name wins; a 16-character name only binds a
    // longer transform name in a 0.2 file.
    const uint16_t expectedSix[] = {0, 1, 2, 0xFFFF, 0xFFFF};
    for (int b = 0; b < 5; ++b)
        EXPECT_EQ(six[b], expectedSix[b]) << "bone " << b;
    const uint16_t* two = controller.getBinder(1).getBoneMap();
    // short16 reaches "yyyy…Z" (3) in the 0.2 file, and the cut long32 reaches the long tail name
    // (2).
    EXPECT_EQ(two[0], 3);
    EXPECT_EQ(two[1], 2);
}

TEST_F(ShapeAnimationControllerTest, SlotsBeyondTheMaximumAreRefusedAndNullTakesASlot)
{
    cHcGeometry* geometry = model({{"root", -1}});
    cShapeAnimationController controller;
    // Eight slots: a null in the first, seven copies of clip, then the ninth add is refused and
    // the count stays at 8.
    controller.initialise(8, geometry);
    cAnimation* clip = animation({bone("root", 1, 0, 0)});
    ASSERT_TRUE(controller.addAnimation(nullptr));
    for (int i = 1; i < 8; ++i)
        EXPECT_TRUE(controller.addAnimation(clip));
    EXPECT_FALSE(controller.addAnimation(clip));
    EXPECT_EQ(controller.getAnimationCount(), 8u);

    // Neither the empty slot nor one beyond the count poses anything.
    controller.setAtTime(0, 0.0f, 0, false);
    controller.setAtTime(9, 0.0f, 0, false);
    // m[12] is the x translation, which the root bone sets to 1 when a slot does pose it.
    EXPECT_EQ(controller.getLocalTransforms()[0].m[12], 0.0f);
    controller.setAtTime(1, 0.0f, 0, false);
    EXPECT_EQ(controller.getLocalTransforms()[0].m[12], 1.0f);
}

// Strengths 0.25 and 0.75 reach the controller as weights (0.75, 1.0).
TEST_F(ShapeAnimationControllerTest, ABlendMixesTranslationsAndRotationsByTheWeights)
{
    cHcGeometry* geometry = model({{"both", -1}, {"second", 0}});
    cShapeAnimationController controller;
    controller.initialise(2, geometry);
    // A: no rotation; B: a quarter turn about z (z = w = √½).
    const std::array<uint16_t, 4> quarter = {16384, 16384, static_cast<uint16_t>(32768 + 23170), 0};
    // Slot 0 is A and slot 1 is B, in the order of the slots array below.
    controller.addAnimation(animation({bone("both", 4, 8, 0)}));
    controller.addAnimation(animation({bone("both", 8, 0, 4, quarter), bone("second", 12, 0, 0, quarter)}));
    const unsigned int slots[2] = {0, 1};
    const float times[2] = {0.0f, 0.0f};
    const float weights[2] = {0.75f, 1.0f};
    controller.setAtTimeBlendWithNMatching(2, slots, times, weights, false);

    const sMatrix4x4& both = controller.getLocalTransforms()[0];
    // 0.25·(4, 8, 0) + 0.75·(8, 0, 4) gives (7, 2, 3).
    EXPECT_FLOAT_EQ(both.m[12], 0.25f * 4 + 0.75f * 8);
    EXPECT_FLOAT_EQ(both.m[13], 0.25f * 8);
    EXPECT_FLOAT_EQ(both.m[14], 0.75f * 4);
    // The mixed rotation (0, 0, 0.75·√½, 0.25 + 0.75·√½), normalised.
    const float h = 23170.0f / 32768.0f;
    const float s = 0.75f * h;
    const float c = 0.25f + 0.75f * std::sqrt(1 - h * h);
    const float length = std::sqrt(s * s + c * c);
    const float z = s / length;
    const float w = c / length;
    // Normalised, z ≈ 0.562 and w ≈ 0.827, so m[0] ≈ 0.368 and m[1] ≈ -0.930.
    EXPECT_NEAR(both.m[0], w * w - z * z, 1e-4f);
    EXPECT_NEAR(both.m[1], -2 * z * w, 1e-4f);

    // Only B writes "second": its translation scaled by B's weight, and B's
    // rotation exactly.
    const sMatrix4x4& second = controller.getLocalTransforms()[1];
    EXPECT_FLOAT_EQ(second.m[12], 0.75f * 12);
    // For B's quarter turn alone, w² - z² = 0 and -2zw = -1.
    EXPECT_NEAR(second.m[0], 0.0f, 1e-4f);
    EXPECT_NEAR(second.m[1], -1.0f, 1e-4f);
}

// The bind pose of "parent" scales x by 2: a pose scales its row 0 by 2 and
// halves its children's x translations; a blended pose does not halve them.
TEST_F(ShapeAnimationControllerTest, ScaledTransformsFollowTheBindPoseScale)
{
    cHcGeometry* geometry = model({{"parent", -1}, {"child", 0}});
    // Set together with the x scale of 2 in the parent's bind pose.
    geometry->mRequiresScaledTransforms = true;
    geometry->mSourceLToPTransforms[0].m[0] = 2.0f;
    cShapeAnimationController controller;
    controller.initialise(2, geometry);
    cAnimation* clip = animation({bone("parent", 0, 0, 0), bone("child", 4, 6, 0)});
    controller.addAnimation(clip);
    controller.addAnimation(clip);

    controller.setAtTime(0, 0.0f, 0, false);
    // The pointer is kept across both poses, so the blend below is read from the same array that
    // setAtTime wrote.
    const sMatrix4x4* local = controller.getLocalTransforms();
    EXPECT_FLOAT_EQ(local[0].m[0], 2.0f);
    EXPECT_FLOAT_EQ(local[0].m[5], 1.0f);
    // The child's x of 4 is halved to 2 and its y of 6 is left as it is.
    EXPECT_FLOAT_EQ(local[1].m[12], 2.0f);
    EXPECT_FLOAT_EQ(local[1].m[13], 6.0f);

    const unsigned int slots[2] = {0, 1};
    const float times[2] = {0.0f, 0.0f};
    const float weights[2] = {0.5f, 1.0f};
    // Both slots hold the same clip, so the blend mixes two equal poses and the change in the
    // child's x comes from blending alone.
    controller.setAtTimeBlendWithNMatching(2, slots, times, weights, false);
    EXPECT_FLOAT_EQ(local[0].m[0], 2.0f);
    // Blended, the child keeps its x of 4.
    EXPECT_FLOAT_EQ(local[1].m[12], 4.0f);
}

TEST_F(ShapeAnimationControllerTest, WorldTransformsChainDownTheHierarchy)
{
    cHcGeometry* geometry = model({{"root", -1}, {"child", 0}, {"outside", 0}});
    // A parent of -2 puts "outside" outside the hierarchy.
    geometry->mTransformDependencies[2] = -2;
    cShapeAnimationController controller;
    controller.initialise(1, geometry);
    controller.addAnimation(animation({bone("root", 1, 0, 0), bone("child", 0, 2, 0), bone("outside", 0, 0, 3)}));
    controller.setAtTime(0, 0.0f, 0, false);

    // Model space: a root transform's final matrix is its local one.
    controller.calculateWorldTransforms(nullptr, true);
    // final[0] is the root of the chain and transform i sits at final[i + 1]: final[1] equals
    // local[0].
    const sMatrix4x4* final = controller.getFinalTransforms();
    EXPECT_EQ(std::memcmp(&final[1], &controller.getLocalTransforms()[0], sizeof(sMatrix4x4)), 0);
    // The child's final matrix adds the root's x of 1 to its own y of 2.
    EXPECT_FLOAT_EQ(final[2].m[12], 1.0f);
    EXPECT_FLOAT_EQ(final[2].m[13], 2.0f);

    sMatrix4x4 world = gIdentity;
    world.m[14] = 10.0f;
    controller.calculateWorldTransforms(&world, false);
    // final[0] holds the world matrix passed in, and its z of 10 reaches the child below it.
    EXPECT_FLOAT_EQ(final[0].m[14], 10.0f);
    EXPECT_FLOAT_EQ(final[2].m[12], 1.0f);
    EXPECT_FLOAT_EQ(final[2].m[14], 10.0f);
    // Outside the hierarchy: still the identity of initialise.
    EXPECT_EQ(std::memcmp(&final[3], &gIdentity, sizeof(sMatrix4x4)), 0);
}

TEST_F(ShapeAnimationControllerTest, UnwrittenTransformsKeepTheBindPose)
{
    cHcGeometry* geometry = model({{"root", -1}, {"other", 0}});
    // Only the bind pose of "other" moves, by y = 5, and no bone of the clip is bound to it.
    geometry->mSourceLToPTransforms[1].m[13] = 5.0f;
    cShapeAnimationController controller;
    controller.initialise(1, geometry);
    // "elsewhere" binds no transform, so no bone writes "other".
    controller.addAnimation(animation({bone("root", 1, 0, 0), bone("elsewhere", 0, 0, 3)}));
    controller.setAtTime(0, 0.0f, 0, false);
    EXPECT_FLOAT_EQ(controller.getLocalTransforms()[0].m[12], 1.0f);
    EXPECT_FLOAT_EQ(controller.getLocalTransforms()[1].m[13], 5.0f);
}

using ShapeAnimationControllerDeathTest = ShapeAnimationControllerTest;

TEST_F(ShapeAnimationControllerDeathTest, AModelBeyondTheWorkingArraysStops)
{
    cHcGeometry* geometry = model({});
    // The count is set after model() so no names or parents are given; initialise must stop on the
    // count alone, with a message that names it.
    geometry->setSourceLToPTransformCount(513);
    cShapeAnimationController controller;
    EXPECT_DEATH(controller.initialise(1, geometry), "A model of 513 transforms cannot be animated");
}

} // namespace
