// A texture batch drawn into pixels of the graphics stand-in: the platform
// side turns each primitive Render into one triangle strip.

#include "particles/render/particle_texture.h"
#include "particles/render/platform_resources.h"
#include "particles/runtime/particle_manager.h"
#include "platform/gx/gx.h"
#include "tests/particles/particle_test_interface.h"
#include "tests/platform/gx/gx_test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <vector>

namespace
{

// The 8 x 8 four-colour test texture in the tiled RGBA8 layout: one 4 x 4
// block per quarter, red, green (top), blue, white (bottom); a block is 16
// alpha-red pairs, then 16 green-blue pairs.
struct STestTexels
{
    alignas(32) std::uint8_t mBytes[4 * 64];

    STestTexels()
    {
        const std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
        for (int block = 0; block < 4; ++block)
        {
            std::uint8_t* b = mBytes + block * 64;
            for (int texel = 0; texel < 16; ++texel)
            {
                b[texel * 2] = 255;
                b[texel * 2 + 1] = colours[block][0];
                b[32 + texel * 2] = colours[block][1];
                b[32 + texel * 2 + 1] = colours[block][2];
            }
        }
    }
};

class CGXTexture : public CTestTexture
{
public:
    CGXTexture(CTestParticleInterface& pi, const char* name, const STestTexels& texels)
        : CTestTexture(pi, name)
    {
        GXInitTexObj(&mObject, texels.mBytes, 8, 8, GX_TF_RGBA8, GX_CLAMP, GX_CLAMP, GX_FALSE);
        GXInitTexObjLOD(&mObject, GX_NEAR, GX_NEAR, 0, 0, 0, GX_FALSE, GX_FALSE, GX_ANISO_1);
    }

    void SelectTexture() override
    {
        CTestTexture::SelectTexture();
        GXLoadTexObj(&mObject, GX_TEXMAP0);
    }

    GXTexObj mObject;
};

// Each Render is one GX_TRIANGLESTRIP of the stored vertices: position,
// colour by value (red the low byte), texture coordinate.
class CGXPrimitive : public CTestPrimitive
{
public:
    using CTestPrimitive::CTestPrimitive;

    void Render(CPSShader* shader) override
    {
        CTestPrimitive::Render(shader);
        if (miNumVerts <= 0 || miNumVerts > 0xFFFF || static_cast<std::size_t>(miNumVerts) > mStore.size())
        {
            return;
        }
        GXBegin(GX_TRIANGLESTRIP, GX_VTXFMT0, static_cast<std::uint16_t>(miNumVerts));
        for (int i = 0; i < miNumVerts; ++i)
        {
            const SPSVertex& v = mStore[static_cast<std::size_t>(i)];
            GXPosition3f32(v.x, v.y, v.z);
            GXColor4u8(static_cast<std::uint8_t>(v.colour), static_cast<std::uint8_t>(v.colour >> 8),
                       static_cast<std::uint8_t>(v.colour >> 16), static_cast<std::uint8_t>(v.colour >> 24));
            GXTexCoord2f32(v.u, v.v);
        }
        GXEnd();
    }
};

class CGXParticleInterface : public CTestParticleInterface
{
public:
    // Shut down while the textures the batches hold still exist.
    ~CGXParticleInterface() override { Shutdown(); }

    CPSTexture* GetTexture(const char* name) override
    {
        return &mGXTextures.emplace_back(*this, name, mTexels);
    }
    CPSPrimitive* CreatePrimitive(int vertices) override
    {
        ++miLivePrimitives;
        return new CGXPrimitive(*this, vertices);
    }
    void SetAdditive() override
    {
        CTestParticleInterface::SetAdditive();
        GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_CLEAR);
    }
    void SetModulate() override
    {
        CTestParticleInterface::SetModulate();
        GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR);
    }

private:
    STestTexels mTexels;
    std::deque<CGXTexture> mGXTextures;
};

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
    EXPECT_EQ(pi.CountCalls("Render 18 none"), 1);
    EXPECT_EQ(pi.CountCalls("SetAdditive"), 1);

    const gxtest::sImage frame = gxtest::capture(64, 32);
    gxtest::expectColor(frame, 8, 12, 255, 40, 40);
    gxtest::expectColor(frame, 16, 12, 40, 255, 40);
    gxtest::expectColor(frame, 8, 20, 40, 40, 255);
    gxtest::expectColor(frame, 16, 20, 255, 255, 255);
    gxtest::expectColor(frame, 24, 16, 40, 40, 40);
    gxtest::expectColor(frame, 32, 16, 40, 190, 140);
    gxtest::expectColor(frame, 40, 16, 140, 190, 200);
    gxtest::expectColor(frame, 48, 16, 140, 40, 100);
    gxtest::expectGolden(frame, "particle_batch");
}

} // namespace
