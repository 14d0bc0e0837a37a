// A flat white trail through three points, stepped and drawn by the library's
// batch path into pixels of the graphics stand-in.

#include "particles/descriptors/geometry/trail_descriptor.h"
#include "particles/format/particle_set.h"
#include "particles/runtime/particle_manager.h"
#include "tests/particles/format/definition_file_fixture.h"
#include "tests/particles/gx_particle_interface.h"
#include "tests/platform/gx/gx_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

namespace
{

TEST(TrailGolden, AWhiteBandThroughThreePoints)
{
    gxtest::begin2D(64, 32, GXColor{40, 40, 40, 255});
    gxtest::setVertexFormat(true);
    gxtest::singleStage(true);
    // World x and y at 4 pixels a unit about the middle of the frame, y up:
    // the band from x -4 to 4 and y -1 to 1 covers pixels 16 to 47 across and
    // 12 to 19 down. Every point lies at depth -0.5 of the projection.
    Mtx view = {{4.0f, 0.0f, 0.0f, 32.0f}, {0.0f, -4.0f, 0.0f, 16.0f}, {0.0f, 0.0f, 0.0f, -0.5f}};
    GXLoadPosMtxImm(view, GX_PNMTX0);

    CGXParticleInterface pi(true);
    const SPSInit init = TestParticleInit(1, 8);
    ASSERT_TRUE(pi.Init(&init));
    pi.mFiles["ParticleSets\\ribbon.par"] =
        DefinitionFile({{8,
                         "Band",
                         {"Blend_Mode 1", "Texture white.tga", "Width 1", "Start_Width 1", "Fade_Tail 0",
                          "Num_Points 10"}}});
    ASSERT_TRUE(pi.LoadAll("ribbon.par", true));
    ASSERT_TRUE(pi.mWarnings.empty());
    CParticleDescriptor* band = PARTICLE_SET.GetPD("ribbon", "Band");
    ASSERT_NE(band, nullptr);

    CParticle* p =
        PARTICLE_MANAGER.AddParticle(band, FTVector(-4.0f, 0.0f, -10.0f, 1.0f), 0, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    for (const float x : {-4.0f, 0.0f, 4.0f})
    {
        p->mPos.x = x;
        pi.Process(1.0f, 0.016f);
    }
    pi.Render();

    // Opaque white with no fade: alpha (255 * 255) >> 8 = 254, blended by
    // source alpha; the side of each segment (along x, seen down -z) is y.
    ASSERT_EQ(pi.mDraws.size(), 1u);
    const std::vector<SPSVertex>& strip = pi.mDraws[0].mVertices;
    ASSERT_FALSE(strip.empty());
    for (const SPSVertex& v : strip)
    {
        EXPECT_EQ(v.colour, 0xFEFFFFFFu);
        EXPECT_EQ(v.z, -10.0f);
    }
    const auto [left, right] = std::minmax_element(
        strip.begin(), strip.end(), [](const SPSVertex& a, const SPSVertex& b) { return a.x < b.x; });
    EXPECT_EQ(left->x, -4.0f);
    EXPECT_EQ(right->x, 4.0f);
    const auto [low, high] = std::minmax_element(
        strip.begin(), strip.end(), [](const SPSVertex& a, const SPSVertex& b) { return a.y < b.y; });
    EXPECT_EQ(low->y, -1.0f);
    EXPECT_EQ(high->y, 1.0f);
    EXPECT_EQ(pi.CountCalls("SetModulate"), 1);

    // The white texel times the vertex colour: colour (256 * 255 + 128) >> 8
    // = 255, alpha (254 * 255 + 128) >> 8 = 253. The blender: 255 * 253 / 255
    // rounded = 253, plus 40 * 2 / 255 rounded = 0.
    const gxtest::sImage frame = gxtest::capture(64, 32);
    for (const auto& inside :
         {std::pair{17, 13}, std::pair{46, 13}, std::pair{17, 18}, std::pair{46, 18}, std::pair{32, 16}})
    {
        gxtest::expectColor(frame, inside.first, inside.second, 253, 253, 253);
    }
    for (const auto& outside :
         {std::pair{14, 16}, std::pair{50, 16}, std::pair{32, 10}, std::pair{32, 21}, std::pair{2, 2}})
    {
        gxtest::expectColor(frame, outside.first, outside.second, 40, 40, 40);
    }
    gxtest::expectGolden(frame, "trail_band");
}

} // namespace
