// Culling volume: spheres and boxes against planes, and planes carried into
// another space.
#include "render/draw/culling_volume.h"

#include <gtest/gtest.h>

namespace
{

// Identity base for the transform test, which then sets single elements to build a translation or
// a scale.
cFxMatrix4x4 identity()
{
    cFxMatrix4x4 m;
    m.setIdentity();
    return m;
}

// z >= 0 and z <= 10.
cHcCullingVolume slab()
{
    cHcCullingVolume volume;
    volume.mPlaneCount = 2;
    // A plane (nx, ny, nz, d) keeps the points where dot(n, p) + d >= 0. (0,0,1,0) keeps z >= 0
    // and (0,0,-1,10) keeps 10 - z >= 0.
    volume.mPlanes[0] = cFxVector4(0, 0, 1, 0);
    volume.mPlanes[1] = cFxVector4(0, 0, -1, 10);
    return volume;
}

TEST(CullingVolumeTest, SpheresClassifyInsideCrossingOrOutside)
{
    const struct
    {
        float z, radius;
        int32_t expected;
    } cases[] = {
        {5, 1, cHcCullingVolume::kInside},      {1, 1, cHcCullingVolume::kInside},    // touching from inside
        {0.5f, 1, cHcCullingVolume::kCrossing}, {-1, 1, cHcCullingVolume::kCrossing}, // touching from outside
        {-1.5f, 1, cHcCullingVolume::kOutside}, {12, 1, cHcCullingVolume::kOutside},
    };
    const cHcCullingVolume volume = slab();
    for (const auto& c : cases)
        EXPECT_EQ(volume.cullSphere(cFxVector4(3, 4, c.z, 1), c.radius), c.expected) << c.z;
    // A volume with no planes rejects nothing: even a sphere far below z = 0 is inside.
    EXPECT_EQ(cHcCullingVolume().cullSphere(cFxVector4(0, 0, -100, 1), 1), cHcCullingVolume::kInside);
}

TEST(CullingVolumeTest, BoxesClassifyWithATouchCountingAsCrossing)
{
    const struct
    {
        float minZ, maxZ;
        int32_t expected;
    } cases[] = {
        {2, 4, cHcCullingVolume::kInside},
        {-1, 1, cHcCullingVolume::kCrossing},
        {-2, 0, cHcCullingVolume::kCrossing}, // touches z = 0 from outside
        {-3, -1, cHcCullingVolume::kOutside},
    };
    const cHcCullingVolume volume = slab();
    for (const auto& c : cases)
        EXPECT_EQ(volume.cullBox(cFxVector4(-1, -1, c.minZ, 1), cFxVector4(1, 1, c.maxZ, 1)), c.expected)
            << c.minZ;
}

TEST(CullingVolumeTest, TransformCarriesPlanesIntoTheTargetSpace)
{
    cHcCullingVolume volume;
    volume.mPlaneCount = 1;
    volume.mPlanes[0] = cFxVector4(0, 0, 1, 0);
    cFxMatrix4x4 translate = identity();
    // m[14] moves z by 5, taking the plane z = 0 to z = 5. That plane is written (0,0,1,-5).
    translate.m[14] = 5;
    volume.transform(translate);
    EXPECT_FLOAT_EQ(volume.mPlanes[0].z, 1);
    EXPECT_FLOAT_EQ(volume.mPlanes[0].w, -5);

    volume.mPlanes[0] = cFxVector4(0, 0, 1, 3);
    cFxMatrix4x4 scale = identity();
    scale.m[0] = scale.m[5] = scale.m[10] = 2;
    // A uniform scale of 2 takes the plane z >= -3 to z >= -6. So w doubles to 6 while the
    // normal's z stays 1, without being rescaled.
    volume.transform(scale);
    EXPECT_FLOAT_EQ(volume.mPlanes[0].z, 1);
    EXPECT_FLOAT_EQ(volume.mPlanes[0].w, 6);
}

} // namespace
