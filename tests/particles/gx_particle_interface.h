#pragma once

// The particle library drawing into pixels of the graphics stand-in, for the
// golden tests.

#include "platform/gx/gx.h"
#include "tests/particles/particle_test_interface.h"

#include <cstdint>
#include <deque>

// The 8 x 8 test texture in the tiled RGBA8 layout: one 4 x 4 block per
// quarter, red, green (top), blue, white (bottom), or white all over; a block
// is 16 alpha-red pairs, then 16 green-blue pairs.
struct STestTexels
{
    alignas(32) std::uint8_t mBytes[4 * 64];

    explicit STestTexels(bool white)
    {
        std::uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
        if (white)
        {
            for (auto& colour : colours)
            {
                colour[0] = colour[1] = colour[2] = 255;
            }
        }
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

// The tests' platform double drawing into the graphics stand-in: each
// primitive Render is one triangle strip, the blend calls set the blender.
class CGXParticleInterface : public CTestParticleInterface
{
public:
    explicit CGXParticleInterface(bool whiteTexture = false) : mTexels(whiteTexture) {}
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
