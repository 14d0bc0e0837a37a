/*
 * Tests how a shape descriptor places a particle according to its type: a ring, a hollow or solid
 * sphere, a box, or type 3, which keeps the position. A helper calls ShapeParticle on fresh
 * particles with successive indices, collects the resulting positions and checks that w is left
 * alone. Ring cases compare exact positions, sphere and box cases check bounds over seeded random
 * draws, and the last test checks that the Pos offset is added after each placement.
 */
#include "particles/descriptors/control/shape_descriptor.h"
#include "particles/runtime/particle.h"

#include "foundation/maths/random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

// Offsets of indices 0 .. calls - 1 passed count, each from a particle at
// (7, 7, 7) with w 0.5.
std::vector<FTVector> place(CPDShape& shape, int calls, int count)
{
    // Each index gets a fresh particle at (7, 7, 7); ring and box placements replace that
    // position, so their results read as plain offsets.
    std::vector<FTVector> out;
    for (int i = 0; i < calls; ++i)
    {
        CParticle p;
        p.mPos = FTVector(7.0f, 7.0f, 7.0f, 0.5f);
        shape.ShapeParticle(&p, 1.0f, i, count);
        EXPECT_EQ(p.mPos.w, 0.5f);
        out.push_back(p.mPos);
    }
    return out;
}

// Only x, y and z are compared, since the expected vectors carry w 0 while w itself is checked in
// place.
void expectNear(const FTVector& actual, const FTVector& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

TEST(ShapePlacement, ARingSpacesItsChildrenEvenlyInThePlaneOfItsAxis)
{
    struct SCase
    {
        int miAxis;
        int miCount;
        std::vector<FTVector> mOffsets;
    };
    // On axis 1 the ring lies in the x-z plane, starts at (0, 0, -radius) and steps 360 degrees
    // divided by the count; with three children, index 1 sits at 120 degrees, (2 sin 120, 0, -2
    // cos 120), which is (1.732, 0, 1).
    const SCase cases[] = {
        {1, 4, {{0, 0, -2, 0}, {2, 0, 0, 0}, {0, 0, 2, 0}, {-2, 0, 0, 0}}},
        {0, 4, {{0, 0, -2, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, -2, 0, 0}}},
        {2, 4, {{0, -2, 0, 0}, {2, 0, 0, 0}, {0, 2, 0, 0}, {-2, 0, 0, 0}}},
        // The count passed wins over Num_Particles (4).
        {1, 3, {{0, 0, -2, 0}, {1.7320508f, 0, 1, 0}, {-1.7320508f, 0, 1, 0}}},
        // -1 takes Num_Particles.
        {1, -1, {{0, 0, -2, 0}, {2, 0, 0, 0}, {0, 0, 2, 0}, {-2, 0, 0, 0}}},
        // An axis out of range leaves the position.
        {5, 4, {{7, 7, 7, 0}, {7, 7, 7, 0}}},
    };
    for (const SCase& c : cases)
    {
        CPDShape ring;
        ring.Type = 0;
        ring.Ring_Axis = c.miAxis;
        ring.Num_Particles = 4;
        ring.Radius = CNumber(2.0f);
        const std::vector<FTVector> got = place(ring, static_cast<int>(c.mOffsets.size()), c.miCount);
        for (std::size_t i = 0; i < got.size(); ++i)
        {
            SCOPED_TRACE(testing::Message()
                         << "axis " << c.miAxis << " count " << c.miCount << " index " << i);
            expectNear(got[i], c.mOffsets[i], "ring");
        }
    }
}

TEST(ShapePlacement, SpheresAndBoxesScatterWithinTheirBounds)
{
    FxSRand(1);
    CPDShape sphere;
    sphere.Type = 1;
    sphere.Radius = CNumber(5.0f);
    sphere.Hollow = 1;
    // A hollow sphere puts every point on its surface, within 0.001 of the radius 5.
    for (const FTVector& v : place(sphere, 200, -1))
    {
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 5.0f, 1e-3f);
    }

    sphere.Hollow = 0;
    sphere.Hemisphere = 1;
    bool inside = false;
    // A solid hemisphere keeps y non-negative and every distance within 5, and at least one point
    // deep inside shows that it is filled rather than a shell.
    for (const FTVector& v : place(sphere, 200, -1))
    {
        EXPECT_GE(v.y, 0.0f);
        const float d = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        EXPECT_LE(d, 5.0f + 1e-3f);
        inside = inside || d < 4.0f;
    }
    EXPECT_TRUE(inside);

    CPDShape box;
    box.Type = 2;
    box.Radius = CNumber(2.0f);
    box.RandomSX = 1.0f;
    box.RandomSY = 0.0f;
    box.RandomSZ = 0.5f;
    // The box's half-extents are the radius times each RandomS factor, here 2, 0 and 1.
    for (const FTVector& v : place(box, 200, -1))
    {
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_LE(std::fabs(v.x), 2.0f);
        EXPECT_LE(std::fabs(v.z), 1.0f);
    }
}

TEST(ShapePlacement, TheCommonOffsetIsAddedAfterEveryPlacement)
{
    for (int type : {0, 2, 3})
    {
        CPDShape shape;
        shape.Type = type;
        shape.Ring_Axis = 1;
        shape.Num_Particles = 4;
        shape.Radius = CNumber(2.0f);
        shape.RandomSX = shape.RandomSY = shape.RandomSZ = 0.0f;
        shape.Pos_X = CNumber(1.0f);
        shape.Pos_Y = CNumber(-2.0f);
        shape.Pos_Z = CNumber(0.5f);
        // Type 3 adds the offset to the kept (7, 7, 7); the ring's index 0 at (0, 0, -2) gives (1,
        // -2, -1.5); and the box, with every factor zero, sits at the offset itself.
        const FTVector expected = type == 3   ? FTVector(8.0f, 5.0f, 7.5f, 0.0f)
                                  : type == 0 ? FTVector(1.0f, -2.0f, -1.5f, 0.0f)
                                              : FTVector(1.0f, -2.0f, 0.5f, 0.0f);
        expectNear(place(shape, 1, -1)[0], expected, type == 3 ? "none" : (type == 0 ? "ring" : "box"));
    }
}

} // namespace
