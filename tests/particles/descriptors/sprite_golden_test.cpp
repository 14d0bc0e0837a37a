// One sprite read from a definition file, stepped and drawn by the library's
// batch path into pixels of the graphics stand-in.

#include "particles/descriptors/sprite_descriptor.h"
#include "particles/format/particle_set.h"
#include "particles/runtime/particle_manager.h"
#include "tests/particles/format/definition_file_fixture.h"
#include "tests/particles/gx_particle_interface.h"
#include "tests/platform/gx/gx_test_support.h"

#include <gtest/gtest.h>

namespace
{

TEST(SpriteGolden, ACameraFacingAdditiveSpriteOfAConstantColour)
{
    gxtest::begin2D(64, 32, GXColor{40, 40, 40, 255});
    gxtest::setVertexFormat(true);
    gxtest::singleStage(true);

    CGXParticleInterface pi(true);
    const SPSInit init = TestParticleInit(1, 8);
    ASSERT_TRUE(pi.Init(&init));
    pi.mFiles["ParticleSets\\golden.par"] =
        DefinitionFile({{5,
                         "Orange",
                         {"Start_Red 0.5 NONE", "Start_Green 0.25 NONE", "Start_Blue 0 NONE",
                          "Start_Alpha 1 NONE", "Use_End 0"}},
                        {1,
                         "Dot",
                         {"Blend_Mode 0", "Texture white.tga", "Colour_Range Orange", "Fade_Col 0",
                          "Fade_Large_Particles 0", "Radius 8 NONE", "Final_Radius 1", "Life 100"}}});
    ASSERT_TRUE(pi.LoadAll("golden.par", true));
    ASSERT_TRUE(pi.mWarnings.empty());
    CParticleDescriptor* dot = PARTICLE_SET.GetPD("golden", "Dot");
    ASSERT_NE(dot, nullptr);

    // The camera looks down +z with its right along x and its up along y;
    // the frame's orthographic projection puts x and y on the pixel grid (y
    // down), so the quad's corners are the centre +- 8 on both axes: pixels
    // 24 to 39 across and 8 to 23 down.
    pi.mCurrentCameraPos = SPSBaseVector(32.0f, 16.0f, -100.0f, 1.0f);
    pi.mCameras.push_back(pi.mCurrentCameraPos);
    CParticle* p =
        PARTICLE_MANAGER.AddParticle(dot, FTVector(32.0f, 16.0f, -0.5f, 1.0f), 0, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    pi.Process(1.0f, 0.016f);
    pi.Render();

    // Colour (127, 63, 0, 255) of the range, times its alpha: (126, 62, 0)
    // with alpha 0. The white texel modulates it unchanged ((255 * 126 + 128)
    // >> 8), and the additive blend puts it on the grey.
    EXPECT_EQ(p->mRenderDetails.mMeshColour.getIntARGB(), 0x007E3E00u);
    EXPECT_EQ(pi.CountCalls("SetAdditive"), 1);
    const gxtest::sImage frame = gxtest::capture(64, 32);
    for (const auto& inside :
         {std::pair{24, 8}, std::pair{39, 8}, std::pair{24, 23}, std::pair{39, 23}, std::pair{32, 16}})
    {
        gxtest::expectColor(frame, inside.first, inside.second, 166, 102, 40);
    }
    for (const auto& outside :
         {std::pair{23, 16}, std::pair{40, 16}, std::pair{32, 7}, std::pair{32, 24}, std::pair{2, 2}})
    {
        gxtest::expectColor(frame, outside.first, outside.second, 40, 40, 40);
    }
    gxtest::expectGolden(frame, "sprite_additive");
}

} // namespace
