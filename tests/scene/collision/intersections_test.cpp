// The intersection tests, one table of cases per family.
#include "scene/collision/intersections.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

const sBox3D kUnitBox = {{-1, -1, -1, 1}, {1, 1, 1, 1}};

// Only x, y and z are compared, to 1e-5, so the expected values below can leave w at 0.
void expectNear(const sVector4& actual, const sVector4& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// Each case runs both the unbounded test and the finite one of the given length. From x -5 along
// +x the face at x -1 lies 4 away, so a length of 4 reaches it and 3.9 does not; from x -1.5 along
// -x the unbounded test still reports that face behind the origin, which the finite test rejects.
TEST(IntersectionsTest, RaysAgainstBoxes)
{
    const struct
    {
        const char* name;
        sVector4 o, d;
        float length;
        bool rayHits, finiteHits;
        sVector4 hit, normal;
    } cases[] = {
        {"from inside: the origin, normal -d", {0.5f, 0, 0, 1}, {0, 1, 0, 0}, 10, true, true, {0.5f, 0, 0, 0}, {0, -1, 0, 0}},
        {"towards a face", {-5, 0, 0, 1}, {1, 0, 0, 0}, 10, true, true, {-1, 0, 0, 0}, {-1, 0, 0, 0}},
        {"ending exactly on the face", {-5, 0, 0, 1}, {1, 0, 0, 0}, 4, true, true, {-1, 0, 0, 0}, {-1, 0, 0, 0}},
        {"ending short of the face", {-5, 0, 0, 1}, {1, 0, 0, 0}, 3.9f, true, false, {-1, 0, 0, 0}, {-1, 0, 0, 0}},
        {"a face behind the origin", {-1.5f, 0, 0, 1}, {-1, 0, 0, 0}, 10, true, false, {-1, 0, 0, 0}, {-1, 0, 0, 0}},
        {"passing beside", {-5, 3, 0, 1}, {1, 0, 0, 0}, 10, false, false, {}, {}},
        {"from above onto the top", {0, 5, 0, 1}, {0, -1, 0, 0}, 10, true, true, {0, 1, 0, 0}, {0, 1, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sVector4 hit;
        sVector4 normal;
        EXPECT_EQ(intersectRayBox(c.o, c.d, kUnitBox, hit, normal, true), c.rayHits);
        if (c.rayHits)
        {
            expectNear(hit, c.hit);
            expectNear(normal, c.normal);
        }
        // Seeded with 7s so that a finite miss that wrote its output would fail the check below.
        sVector4 finiteHit(7, 7, 7, 7);
        EXPECT_EQ(intersectFiniteRayBox(c.o, c.d, c.length, kUnitBox, finiteHit, normal), c.finiteHits);
        if (!c.finiteHits)
        {
            EXPECT_TRUE(finiteHit == sVector4(7, 7, 7, 7)) << "written on a miss";
        }
    }
}

// Every cylinder runs along +x. From x -5 a length of 3.5 ends at -1.5, 0.5 before the face at -1:
// a radius of 1 beyond the end reaches it, 0.2 does not, and a length of 1.5 ends 2.5 away.
// Starting at 1.5, the radius behind the start reaches back to the face at 1.
TEST(IntersectionsTest, CylindersAgainstBoxesCountTheRadiusBeyondBothEnds)
{
    const struct
    {
        const char* name;
        sVector4 start;
        float length, radius;
        bool hits;
    } cases[] = {
        {"radius 1, ending 0.5 before the box", {-5, 0, 0, 1}, 3.5f, 1, true},
        {"radius 1, ending 2.5 before the box", {-5, 0, 0, 1}, 1.5f, 1, false},
        {"radius 0.2, ending 0.5 before the box", {-5, 0, 0, 1}, 3.5f, 0.2f, false},
        {"starting 0.5 past the box", {1.5f, 0, 0, 1}, 3, 1, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sVector4 hit;
        sVector4 normal;
        EXPECT_EQ(intersectFiniteCylinderBox(c.start, {1, 0, 0, 0}, c.length, c.radius, kUnitBox, hit, normal),
                  c.hits);
    }
}

// A right triangle with legs of 2 in the plane z 0; the expected weights belong to p0, p1 and p2
// in order. At (0.5, 0.5) they are 0.25 for p1 and p2 and 1 - 0.25 - 0.25 = 0.5 for p0.
TEST(IntersectionsTest, RaysAgainstTriangles)
{
    const sVector4 p0(0, 0, 0, 1);
    const sVector4 p1(2, 0, 0, 1);
    const sVector4 p2(0, 2, 0, 1);
    const sVector4 down(0, 0, -1, 0);
    const struct
    {
        const char* name;
        sVector4 o, d;
        float length;
        bool hits;
        sVector4 bary;
    } cases[] = {
        {"at p0", {0, 0, 5, 1}, down, 10, true, {1, 0, 0, 0}},
        {"at p1", {2, 0, 5, 1}, down, 10, true, {0, 1, 0, 0}},
        {"at p2", {0, 2, 5, 1}, down, 10, true, {0, 0, 1, 0}},
        {"on the edge p1 p2", {1, 1, 5, 1}, down, 10, true, {0, 0.5f, 0.5f, 0}},
        {"from below: two-sided", {0.5f, 0.5f, -5, 1}, {0, 0, 1, 0}, 10, true, {0.5f, 0.25f, 0.25f, 0}},
        {"ending exactly on it", {0.5f, 0.5f, 5, 1}, down, 5, true, {0.5f, 0.25f, 0.25f, 0}},
        {"ending short of it", {0.5f, 0.5f, 5, 1}, down, 4.99f, false, {}},
        {"outside the edge", {1.5f, 1.5f, 5, 1}, down, 10, false, {}},
        {"in its plane", {-1, 0.5f, 0, 1}, {1, 0, 0, 0}, 10, false, {}},
        {"behind the origin", {0.5f, 0.5f, -5, 1}, down, 10, false, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sVector4 hit;
        sVector4 bary;
        EXPECT_EQ(intersectFiniteRayTriangleBary(c.o, c.d, c.length, p0, p1, p2, hit, bary), c.hits);
        if (c.hits)
        {
            expectNear(bary, c.bary);
            EXPECT_EQ(hit.w, 1.0f);
            EXPECT_NEAR(hit.z, 0.0f, 1e-6f);
        }
    }
    // The unbounded test reports a negative distance without rejecting it.
    float t = 0.0f;
    // From z -5 pointing down, the plane z 0 lies 5 behind the origin, hence t = -5.
    EXPECT_TRUE(intersectRayTriangle({0.5f, 0.5f, -5, 1}, down, p0, p1, p2, nullptr, &t));
    EXPECT_FLOAT_EQ(t, -5.0f);
}

// Each sphere is packed as centre x, y, z with the radius in w, and every ray starts at the origin
// along +x. A radius-1 sphere at (5, 1, 0) touches the x axis only at x 5, so t is 5; at (5, 0, 0)
// the ray enters at x 4; at (5, 2, 0) it passes 2 from the centre and misses.
TEST(IntersectionsTest, RaysAgainstSpheres)
{
    const struct
    {
        const char* name;
        sVector4 sphere;
        sVector4 o;
        bool hits;
        float t;
        sVector4 hit;
    } cases[] = {
        {"from the centre of radius 3", {0, 0, 0, 3}, {0, 0, 0, 1}, true, 0, {0, 0, 0, 0}},
        {"from the centre of radius 0.5", {0, 0, 0, 0.5f}, {0, 0, 0, 1}, false, 0, {}},
        {"radius 10 centred 11 behind", {-11, 0, 0, 10}, {0, 0, 0, 1}, true, 0, {0, 0, 0, 0}},
        {"radius 1 centred 2 behind", {-2, 0, 0, 1}, {0, 0, 0, 1}, false, 0, {}},
        {"grazing at t0 = b", {5, 1, 0, 1}, {0, 0, 0, 1}, true, 5, {5, 0, 0, 0}},
        {"ahead", {5, 0, 0, 1}, {0, 0, 0, 1}, true, 4, {4, 0, 0, 0}},
        {"beside", {5, 2, 0, 1}, {0, 0, 0, 1}, false, 0, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        sVector4 hit;
        // Seeded with -1 so that a hit must write t for the check to pass.
        float t = -1.0f;
        EXPECT_EQ(intersectRaySphere(c.o, {1, 0, 0, 0}, c.sphere, hit, &t), c.hits);
        if (c.hits)
        {
            EXPECT_FLOAT_EQ(t, c.t);
            expectNear(hit, c.hit);
        }
    }
    sVector4 hit;
    // The sphere of radius 1 at x 5 begins at x 4, so a length of 4 just reaches it and 3.9 stops
    // short.
    EXPECT_TRUE(intersectRaySphere({0, 0, 0, 1}, {1, 0, 0, 0}, 4, {5, 0, 0, 1}, hit, nullptr));
    EXPECT_FALSE(intersectRaySphere({0, 0, 0, 1}, {1, 0, 0, 0}, 3.9f, {5, 0, 0, 1}, hit, nullptr));
}

TEST(IntersectionsTest, UprightCylindersAgainstSegmentsAndTriangles)
{
    const sVectorXZ axis = {0, 0};
    const struct
    {
        const char* name;
        sVector4 a, b;
        bool hits;
    } segments[] = {
        {"above the top", {-5, 3, 0, 1}, {5, 3, 0, 1}, false},
        {"below the bottom", {-5, -1, 0, 1}, {5, -1, 0, 1}, false},
        {"through the axis", {-5, 1, 0, 1}, {5, 1, 0, 1}, true},
        {"vertical inside the radius", {0.5f, -5, 0, 1}, {0.5f, 5, 0, 1}, true},
        {"vertical outside the radius", {1.5f, -5, 0, 1}, {1.5f, 5, 0, 1}, false},
        {"slanting, within the heights only away from the axis", {-5, 5, 0, 1}, {5, 1, 0, 1}, false},
    };
    for (const auto& c : segments)
    {
        SCOPED_TRACE(c.name);
        // The arguments after the axis act, by these cases, as bottom 0, top 2 and radius 1. The
        // slanting segment follows y = 3 - 0.4x: it is at or below the top only for x of 2.5 or
        // more, outside the radius, and lies between 2.6 and 3.4 where |x| is at most 1.
        EXPECT_EQ(intersectUprightCylinderLine(axis, 0, 2, 1, c.a, c.b), c.hits);
    }

    // A wide horizontal triangle under the footprint: every edge is outside
    // the radius, so only the axis probe finds it.
    const struct
    {
        const char* name;
        float y;
        bool hits;
    } floors[] = {{"between bottom and top", 1, true}, {"below the bottom", -1, false}};
    for (const auto& c : floors)
    {
        SCOPED_TRACE(c.name);
        // The triangle's xz corners (-10, -10), (10, -10) and (0, 20) surround the axis at (0, 0).
        EXPECT_EQ(intersectUprightCylinderTriangle(axis, 0, 2, 1, {-10, c.y, -10, 1}, {10, c.y, -10, 1},
                                                   {0, c.y, 20, 1}),
                  c.hits);
    }
    // A wall crossing the cylinder's middle, its edges far outside.
    EXPECT_TRUE(intersectUprightCylinderTriangle(axis, 0, 2, 1, {-10, -10, 0.5f, 1}, {10, -10, 0.5f, 1},
                                                 {0, 20, 0.5f, 1}));
    // The same wall at z 1.5 lies 1.5 from the axis, beyond the radius of 1.
    EXPECT_FALSE(intersectUprightCylinderTriangle(axis, 0, 2, 1, {-10, -10, 1.5f, 1}, {10, -10, 1.5f, 1},
                                                  {0, 20, 1.5f, 1}));
}

} // namespace
