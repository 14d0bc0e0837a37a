// A texture batch drawn into pixels of the graphics stand-in.

#include "particles/render/particle_texture.h"
#include "particles/render/platform_resources.h"
#include "particles/runtime/particle_manager.h"
#include "platform/gx/gx.h"
#include "tests/particles/gx_particle_interface.h"
#include "tests/particles/particle_test_interface.h"
#include "tests/platform/gx/gx_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

namespace
{

// Three quads share one additive batch on a 64x32 frame cleared to grey 40. Each quad has
// half-axes of 8, so centres at x 12, 36 and 44 span x 4–20, 28–44 and 36–52, all over y 8–24.
TEST(ParticleBatchGolden, AnAdditiveBatchOfThreeQuads)
{
    gxtest::begin2D(64, 32, GXColor{40, 40, 40, 255});
    gxtest::setVertexFormat(true);
    gxtest::singleStage(true);

    CGXParticleInterface pi;
    const SPSInit init = TestParticleInit(1, 8);
    ASSERT_TRUE(pi.Init(&init));
    CParticleTexture* batch = CParticleTexture::GetTextureByName("four.tga", eAlphaAdditive, "[NONE]", "");
    ASSERT_NE(batch, nullptr);
    CTestParticleDescriptor& pd = pi.MakeDescriptor();
    pd.mpBatch = batch;
    struct SQuad
    {
        float x;
        FTVector rect;
        FTColour colour;
    };
    // The whole texture in white, then its white cell tinted twice.
    const SQuad quads[] = {{12.0f, FTVector(0.0f, 0.0f, 1.0f, 1.0f), FTColour{255, 255, 255, 255}},
                           {36.0f, FTVector(0.5f, 0.5f, 1.0f, 1.0f), FTColour{0, 150, 100, 255}},
                           {44.0f, FTVector(0.5f, 0.5f, 1.0f, 1.0f), FTColour{100, 0, 60, 255}}};
    for (const SQuad& q : quads)
    {
        CParticle* p = PARTICLE_MANAGER.AddParticle(&pd, 0, nullptr, nullptr);
        ASSERT_NE(p, nullptr);
        SParticleRenderDetails& d = p->mRenderDetails;
        d.mSpriteAxes[0] = FTVector(q.x, 16.0f, -0.5f, 1.0f);
        d.mSpriteAxes[1] = FTVector(8.0f, 0.0f, 0.0f, 0.0f);
        // Screen y grows downwards: the second axis points up.
        d.mSpriteAxes[2] = FTVector(0.0f, -8.0f, 0.0f, 0.0f);
        d.mSpin = q.rect;
        d.mMeshColour = q.colour;
    }
    pi.Render();
    // Three quads of six strip vertices each make 18 vertices, drawn in a single call with no
    // shader.
    EXPECT_EQ(pi.CountCalls("Render 18 none"), 1);
    EXPECT_EQ(pi.CountCalls("SetAdditive"), 1);

    const gxtest::sImage frame = gxtest::capture(64, 32);
    // The first quad maps the whole four-cell texture, so these four points each land in a
    // different cell. Additive blending adds each texel to the 40 background and clamps at 255.
    gxtest::expectColor(frame, 8, 12, 255, 40, 40);
    gxtest::expectColor(frame, 16, 12, 40, 255, 40);
    gxtest::expectColor(frame, 8, 20, 40, 40, 255);
    gxtest::expectColor(frame, 16, 20, 255, 255, 255);
    // x 24 lies between the first quad (up to 20) and the second (from 28), so only the background
    // shows.
    gxtest::expectColor(frame, 24, 16, 40, 40, 40);
    // Only the second quad covers x 32: its white cell times the tint (0, 150, 100), plus 40,
    // gives 40, 190, 140.
    gxtest::expectColor(frame, 32, 16, 40, 190, 140);
    // Both tinted quads cover x 40, so both tints add: 40+0+100, 40+150+0, 40+100+60 gives 140,
    // 190, 200.
    gxtest::expectColor(frame, 40, 16, 140, 190, 200);
    gxtest::expectColor(frame, 48, 16, 140, 40, 100);
    gxtest::expectGolden(frame, "particle_batch");
}

} // namespace
