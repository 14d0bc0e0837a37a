// Lighting rigs: sorting by type, selection, copies for deferred draws, and
// the narrowing of point lights to a box.

#include "render/lighting/lighting_rig.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/memory/heaps/pass_through_heap.h"

namespace
{

using eTypeInLightingRig = cHcLightSource::eLightType;

// Gives each light a tag the tests can read back: x goes into both mPosition.x and mDirection.z,
// so makeLight(POINT, 2) is found later by mPosition.x == 2, and the third light of
// twoDirectionalOnePoint by mDirection.z == 3, even inside a copy.
cHcLightSource makeLight(eTypeInLightingRig type, float x)
{
    cHcLightSource light;
    light.setType(type);
    light.mPosition.setXYZW(x, 0, 0, 1);
    light.mDirection.setXYZW(0, 0, x, 0);
    return light;
}

// Two directional lights and one point light, the point light between them.
std::vector<cHcLightSource> twoDirectionalOnePoint()
{
    return {makeLight(cHcLightSource::LIGHT_TYPE_DIRECTIONAL, 1),
            makeLight(cHcLightSource::LIGHT_TYPE_POINT, 2),
            makeLight(cHcLightSource::LIGHT_TYPE_DIRECTIONAL, 3)};
}

TEST(LightingRigTest, APredeterminedRigSortsItsLightsByType)
{
    std::vector<cHcLightSource> lights = twoDirectionalOnePoint();
    cHcLightingRigPredetermined rig;
    // A rig that has had no setLights call reports no best lights and a zero ambient.
    EXPECT_EQ(rig.getNumBestLights(), 0u);
    EXPECT_EQ(rig.getAmbient(), cHcColour(0, 0, 0, 0));
    rig.setLights(3, lights.data());
    EXPECT_EQ(rig.mNumLights, 3u);
    // setLights files the lights by type in array order: the directional list gets lights 0 and 2,
    // the point list gets light 1 and the spot list gets none.
    EXPECT_EQ(rig.getNumBestLightsByType(cHcLightSource::LIGHT_TYPE_DIRECTIONAL), 2u);
    EXPECT_EQ(rig.getNumBestLightsByType(cHcLightSource::LIGHT_TYPE_POINT), 1u);
    EXPECT_EQ(rig.getNumBestLightsByType(cHcLightSource::LIGHT_TYPE_SPOT), 0u);
    EXPECT_EQ(rig.getBestLightByType(1, cHcLightSource::LIGHT_TYPE_DIRECTIONAL), &lights[2]);
    EXPECT_EQ(rig.getBestLightByType(0, cHcLightSource::LIGHT_TYPE_POINT), &lights[1]);
    // Every light starts selected, with one bit per array index, so three lights give 0b111.
    EXPECT_EQ(rig.getSelected(), 0b111u);
    EXPECT_EQ(rig.getNumBestLights(), 3u);
    // getBestLight follows the array and not the per-type lists: index 1 is the point light, not
    // the second directional light.
    EXPECT_EQ(rig.getBestLight(1), &lights[1]);
    EXPECT_EQ(rig.calcPriority(lights[0]), 1.0f);
    EXPECT_TRUE(rig.isLightAllowed(lights[0]));

    // Beyond the lists and the array there is nothing.
    EXPECT_EQ(rig.getLight(3), nullptr);
    // An index past a list's end, or a type value out of range in either direction, gives nullptr
    // or a count of zero instead of a light.
    EXPECT_EQ(rig.getBestLightByType(1, cHcLightSource::LIGHT_TYPE_POINT), nullptr);
    EXPECT_EQ(rig.getBestLightByType(0, static_cast<eTypeInLightingRig>(3)), nullptr);
    EXPECT_EQ(rig.getNumBestLightsByType(static_cast<eTypeInLightingRig>(-1)), 0u);

    // A null array clears the rig whatever count is passed: no best lights, no selection and empty
    // per-type lists.
    rig.setLights(3, nullptr);
    EXPECT_EQ(rig.getNumBestLights(), 0u);
    EXPECT_EQ(rig.getSelected(), 0u);
    EXPECT_EQ(rig.getNumBestLightsByType(cHcLightSource::LIGHT_TYPE_DIRECTIONAL), 0u);
}

TEST(LightingRigTest, MoreThanSixteenLightsOfATypeAreLeftOutOfItsList)
{
    std::vector<cHcLightSource> lights(20, makeLight(cHcLightSource::LIGHT_TYPE_POINT, 0));
    cHcLightingRigPredetermined rig;
    rig.setLights(20, lights.data());
    // Each per-type list holds at most 16 lights, taken in array order, so lights 16 to 19 are
    // left out of the point list while getNumBestLights still counts all 20.
    EXPECT_EQ(rig.getNumBestLightsByType(cHcLightSource::LIGHT_TYPE_POINT), 16u);
    EXPECT_EQ(rig.getBestLightByType(15, cHcLightSource::LIGHT_TYPE_POINT), &lights[15]);
    EXPECT_EQ(rig.getNumBestLights(), 20u);
}

class LightingRigCopyTest : public ::testing::Test
{
protected:
    // Each test gets a fresh heap of 1 << 16 = 65536 bytes for the copies, and a failed init stops
    // the test before makeContextSafeCopy is reached.
    void SetUp() override { ASSERT_TRUE(heap.init("Deferred", 1 << 16)); }
    void TearDown() override { heap.shutdown(); }
    cFxMemoryHeapPassThru heap;
};

TEST_F(LightingRigCopyTest, ContextFlagsDecideWhatACopyShares)
{
    std::vector<cHcLightSource> lights = twoDirectionalOnePoint();
    const struct
    {
        uint16_t flags;
        bool sameRig;
        bool sameLights;
    } cases[] = {{0, false, false}, {2, false, true}, {3, true, true}, {1, false, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flags);
        cHcLightingRigPredetermined rig;
        // The flags are set before setLights, and the ambient and the selection checked below must
        // come through every kind of copy.
        rig.mContextFlags = c.flags;
        rig.mAmbient = cHcColour(0.1f, 0.2f, 0.3f, 1);
        rig.setLights(3, lights.data());
        cHcLightingRig* copy = rig.makeContextSafeCopy(heap);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy == &rig, c.sameRig);
        auto* copied = static_cast<cHcLightingRigPredetermined*>(copy);
        EXPECT_EQ(copied->mLights == lights.data(), c.sameLights);
        EXPECT_EQ(copied->getAmbient(), rig.mAmbient);
        EXPECT_EQ(copied->getSelected(), 0b111u);
        // The per-type lists point into the copy's own array.
        const cHcLightSource* second = copied->getBestLightByType(1, cHcLightSource::LIGHT_TYPE_DIRECTIONAL);
        EXPECT_EQ(second, copied->getLight(2));
        EXPECT_EQ(second->mDirection.z, 3.0f);
        // The returned rig and its lights array must both sit on 16-byte boundaries, whichever of
        // them is a fresh copy.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(copy) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(copied->mLights) % 16, 0u);
    }
}

TEST_F(LightingRigCopyTest, ACopySurvivesItsOriginalsLights)
{
    cHcLightingRig* copy = nullptr;
    {
        std::vector<cHcLightSource> lights = twoDirectionalOnePoint();
        cHcLightingRigPredetermined rig;
        rig.setLights(3, lights.data());
        // The lights vector and the rig end with this block, so the read below passes only if a
        // flags-0 copy keeps its own lights in the heap.
        copy = rig.makeContextSafeCopy(heap);
    }
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getBestLightByType(0, cHcLightSource::LIGHT_TYPE_POINT)->mPosition.x, 2.0f);
}

TEST(LightingRigTest, TouchingBoxesSelectAPointLight)
{
    std::vector<cHcLightSource> lights = {makeLight(cHcLightSource::LIGHT_TYPE_DIRECTIONAL, 0),
                                          makeLight(cHcLightSource::LIGHT_TYPE_POINT, 0),
                                          makeLight(cHcLightSource::LIGHT_TYPE_POINT, 10)};
    lights[1].setAttenuation(cHcLightSource::ATTENUATION_RANGE, 1, 2, 0); // reaches x from -2 to 2
    lights[2].setAttenuation(cHcLightSource::ATTENUATION_RANGE, 1, 1, 0); // reaches x from 9 to 11
    cHcLightingRigReducable rig;
    rig.setLights(3, lights.data());
    // The reducable rig also starts with every light selected.
    EXPECT_EQ(rig.getSelected(), 0b111u);
    EXPECT_EQ(rig.getNumBestLights(), 3u);

    const struct
    {
        float minX, maxX;
        uint64_t selected;
        unsigned int points;
    } cases[] = {
        {2, 5, 0b011, 1},    // touches the first point light's box at one face
        {2.5f, 5, 0b001, 0}, // touches neither
        {-20, -2, 0b011, 1}, // the other face
        {1, 9, 0b111, 2},    // both
        {11, 12, 0b101, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.minX);
        // The box runs from minX to maxX in x and from -1 to 1 in y and z, which covers both point
        // lights' y and z. A face that only touches a light's reach counts as overlapping, as the
        // cases at 2, -2 and 11 show. Each call decides from the box alone and not from the
        // previous selection: after {2.5, 5} leaves 0b001, {-20, -2} still finds light 1. Bit 0,
        // the directional light, stays set in every case.
        rig.selectPointLightsOverlapping(cFxVector4(c.minX, -1, -1, 1), cFxVector4(c.maxX, 1, 1, 1));
        EXPECT_EQ(rig.getSelected(), c.selected);
        EXPECT_EQ(rig.getNumBestLightsByType(cHcLightSource::LIGHT_TYPE_POINT), c.points);
        // The best lights: the directional light, then the selected point lights.
        ASSERT_EQ(rig.getNumBestLights(), 1 + c.points);
        // Best light 0 is the directional light in every case, ahead of any point light the box
        // keeps.
        EXPECT_EQ(rig.getBestLight(0), &lights[0]);
    }
    // selectAll puts every bit back, so the point light at index 2 is best light 2 again.
    rig.selectAll();
    EXPECT_EQ(rig.getSelected(), 0b111u);
    EXPECT_EQ(rig.getBestLight(2), &lights[2]);
}

} // namespace
