/*
 * Exercises CParticleTexture, a batch keyed by texture name, blend type, shader and technique,
 * through its whole life. GetTextureByName finds or creates a batch. AddVertex, AddQuad and
 * AddLitQuad fill its locked primitive as one triangle strip. Render, FlushRendering and
 * DrawAllTextures hand those vertices to the platform, and ShutdownAll releases everything. The
 * test interface records each platform call as a string in mCalls, so most checks compare exact
 * call sequences. Batches live in static state (mFirstParticleTexture, mpCurrentTexture), so a
 * test's calls depend on which batch is current and which batches already exist.
 */
#include "particles/render/particle_texture.h"
#include "particles/render/platform_resources.h"
#include "particles/render/shader_params.h"
#include "tests/particles/particle_test_interface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

class TextureBatch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const SPSInit init = TestParticleInit(1, 8);
        ASSERT_TRUE(mPI.Init(&init));
        // Init makes its own platform calls; clearing them leaves each test comparing only the
        // calls it caused.
        mPI.mCalls.clear();
    }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros cannot sit in a function that
    // returns a value. A null batch is still returned to the caller.
    CParticleTexture* batch(const char* name, EAlphaType alpha = eAlphaAdditive,
                            const char* shader = "[NONE]", const char* technique = "")
    {
        CParticleTexture* b = CParticleTexture::GetTextureByName(name, alpha, shader, technique);
        EXPECT_NE(b, nullptr);
        return b;
    }

    // mSpin carries the quad's texture rectangle as (u0, v0, u1, v1); (0, 0, 1, 1) maps the whole
    // texture.
    static SParticleRenderDetails quad(FTVector centre, FTVector a, FTVector b, FTColour colour)
    {
        SParticleRenderDetails d{};
        d.mSpriteAxes[0] = centre;
        d.mSpriteAxes[1] = a;
        d.mSpriteAxes[2] = b;
        d.mSpin = FTVector(0.0f, 0.0f, 1.0f, 1.0f);
        d.mMeshColour = colour;
        return d;
    }

    // Copies the mNumVerts vertices currently in the locked buffer, so later additions do not
    // change what a test inspects.
    static std::vector<SPSVertex> vertices(const CParticleTexture& b)
    {
        return std::vector<SPSVertex>(b.mpLockedVerts, b.mpLockedVerts + b.mNumVerts);
    }

    CTestParticleInterface mPI;
};

// Every case is compared with the batch for "Fire.tga", additive, "glow", "tech". The first case
// matches in upper case, so name, shader and technique compare without regard to case. A change in
// blend type, shader, technique, the no-shader name or the file gives a separate batch.
TEST_F(TextureBatch, OneCombinationOfNameBlendShaderAndTechniqueIsOneBatch)
{
    struct Case
    {
        const char* name;
        EAlphaType alpha;
        const char* shader;
        const char* technique;
        bool same;
    };
    const Case cases[] = {
        {"FIRE.TGA", eAlphaAdditive, "GLOW", "TECH", true},
        {"fire.tga", eAlphaModulate, "glow", "tech", false},
        {"fire.tga", eAlphaAdditive, "other", "tech", false},
        {"fire.tga", eAlphaAdditive, "glow", "tech2", false},
        {"fire.tga", eAlphaAdditive, "[none]", "", false},
        {"fire2.tga", eAlphaAdditive, "glow", "tech", false},
    };
    for (const Case& c : cases)
    {
        CParticleTexture* first = batch("Fire.tga", eAlphaAdditive, "glow", "tech");
        mPI.mCalls.clear();
        CParticleTexture* second = batch(c.name, c.alpha, c.shader, c.technique);
        EXPECT_EQ(first == second, c.same)
            << c.name << " " << c.alpha << " " << c.shader << " " << c.technique;
        // A new batch asks for its own texture object.
        EXPECT_EQ(mPI.CountCalls(std::string("GetTexture ") + c.name), c.same ? 0 : 1);
    }
    // The stored name keeps the spelling of the request that created the batch, not a later one.
    EXPECT_STREQ(batch("Fire.tga", eAlphaAdditive, "glow", "tech")->mName, "Fire.tga");
}

// "[none]" and "[NONE]" both give a batch with no shader. The technique is then ignored: "t" and
// "other" find the same batch.
TEST_F(TextureBatch, TheNoShaderNameInAnyCaseMeansNoShader)
{
    CParticleTexture* plain = batch("smoke.tga", eAlphaModulate, "[none]", "t");
    EXPECT_EQ(plain->mpShader, nullptr);
    EXPECT_EQ(batch("SMOKE.tga", eAlphaModulate, "[NONE]", "other"), plain);
    // Creating a batch fetches its texture, creates a primitive for 100 vertices and attaches the
    // shader, here none.
    EXPECT_EQ(mPI.mCalls, (std::vector<std::string>{"GetTexture smoke.tga", "CreatePrimitive 100",
                                                    "SetAttachedShader smoke.tga none"}));
    // A shader request never matches a batch without one.
    mPI.mCalls.clear();
    // Asking for a shader creates it and sets its technique before it is attached to the texture.
    CParticleTexture* shaded = batch("smoke.tga", eAlphaModulate, "glow", "t");
    EXPECT_NE(shaded, plain);
    EXPECT_EQ(mPI.mCalls,
              (std::vector<std::string>{"GetTexture smoke.tga", "CreatePrimitive 100", "CreateShader glow",
                                        "SetTechnique glow t", "SetAttachedShader smoke.tga glow"}));
    EXPECT_EQ(shaded->mNumVertsAllocated, 100);
    EXPECT_TRUE(shaded->mbStartingStrip);
    // A newly created batch goes to the head of the batch list.
    EXPECT_EQ(CParticleTexture::mFirstParticleTexture, shaded);
}

// Only a backslash separates directories: a forward slash stays in the short name. A trailing
// backslash leaves it empty.
TEST_F(TextureBatch, TheShortNameFollowsTheLastBackslash)
{
    struct Case
    {
        const char* name;
        const char* shortName;
    };
    const Case cases[] = {
        {"a\\b\\c.tga", "c.tga"}, {"dir\\", ""}, {"a/b", "a/b"}, {"plain.tga", "plain.tga"}, {"\\x", "x"}};
    for (const Case& c : cases)
    {
        EXPECT_STREQ(batch(c.name)->mShortName, c.shortName) << c.name;
    }
}

// A 250-character name is cut to 199 characters before it is compared or passed to GetTexture.
// Names that agree in their first 199 characters share a batch, while a 198-character prefix does
// not.
TEST_F(TextureBatch, LongNamesAreCutTo199CharactersBeforeComparing)
{
    const std::string name(250, 'n');
    CParticleTexture* first = batch(name.c_str());
    EXPECT_EQ(std::strlen(first->mName), 199u);
    EXPECT_EQ(mPI.mCalls.front(), "GetTexture " + name.substr(0, 199));
    EXPECT_EQ(batch(name.c_str()), first);
    EXPECT_EQ(batch((name.substr(0, 199) + "other").c_str()), first);
    EXPECT_NE(batch(name.substr(0, 198).c_str()), first);
}

// The doubled first vertex means 99 calls fill all 100 allocated slots, and only the first call
// locks. The 101st vertex unlocks, resizes to 200 (twice 100) and locks again. The earlier
// contents survive: slot 0 still has u 0.5.
TEST_F(TextureBatch, TheHundredAndFirstVertexGrowsThePrimitive)
{
    CParticleTexture* b = batch("grow.tga");
    const SPSVertex v{1.0f, 2.0f, 3.0f, 0x11223344u, 0.5f, 0.25f};
    mPI.mCalls.clear();
    // The batch opens a strip: its first vertex goes in twice.
    for (int i = 0; i < 99; ++i)
    {
        b->AddVertex(&v);
    }
    EXPECT_EQ(mPI.mCalls, std::vector<std::string>{"Lock"});
    EXPECT_EQ(b->mNumVerts, 100);
    mPI.mCalls.clear();
    b->AddVertex(&v);
    EXPECT_EQ(mPI.mCalls, (std::vector<std::string>{"Unlock", "Resize 200", "Lock"}));
    EXPECT_EQ(b->mNumVerts, 101);
    EXPECT_EQ(b->mNumVertsAllocated, 200);
    EXPECT_EQ(b->mpLockedVerts[100].colour, 0x11223344u);
    EXPECT_EQ(b->mpLockedVerts[0].u, 0.5f);
}

// The corners are centre−a+b, centre+a+b, centre−a−b and centre+a−b; with a=(1,0) and b=(0,2) that
// is (−1,2), (1,2), (−1,−2), (1,−2). The first and last are doubled to join the strip. u0 goes
// with the −a side and v0 with the +b side. The colour bytes 11 22 33 44 are stored reversed as
// 0x44332211.
TEST_F(TextureBatch, AQuadIsAStripOfFourCornersWithItsColourReversed)
{
    CParticleTexture* b = batch("quad.tga");
    SParticleRenderDetails d = quad(FTVector(0.0f, 0.0f, 0.0f, 1.0f), FTVector(1.0f, 0.0f, 0.0f, 0.0f),
                                    FTVector(0.0f, 2.0f, 0.0f, 0.0f), FTColour{0x11, 0x22, 0x33, 0x44});
    d.mSpin = FTVector(0.1f, 0.2f, 0.3f, 0.4f);
    b->AddQuad(d);
    struct Corner
    {
        float x, y, u, v;
    };
    const Corner expected[] = {{-1, 2, 0.1f, 0.2f},  {-1, 2, 0.1f, 0.2f}, {1, 2, 0.3f, 0.2f},
                               {-1, -2, 0.1f, 0.4f}, {1, -2, 0.3f, 0.4f}, {1, -2, 0.3f, 0.4f}};
    const std::vector<SPSVertex> got = vertices(*b);
    ASSERT_EQ(got.size(), 6u);
    for (std::size_t i = 0; i < got.size(); ++i)
    {
        EXPECT_EQ(got[i].x, expected[i].x) << i;
        EXPECT_EQ(got[i].y, expected[i].y) << i;
        EXPECT_EQ(got[i].z, 0.0f) << i;
        EXPECT_EQ(got[i].u, expected[i].u) << i;
        EXPECT_EQ(got[i].v, expected[i].v) << i;
        EXPECT_EQ(got[i].colour, 0x44332211u) << i;
    }

    // A second quad continues the strip through two repeated vertices.
    d.mSpriteAxes[0] = FTVector(10.0f, 0.0f, 0.0f, 1.0f);
    b->AddQuad(d);
    const std::vector<SPSVertex> both = vertices(*b);
    ASSERT_EQ(both.size(), 12u);
    // Vertex 5 is the first quad's doubled last corner at x 1. Vertices 6 and 7 are the second
    // quad's first corner, at 10−1 = 9.
    EXPECT_EQ(both[6].x, 9.0f);
    EXPECT_EQ(both[7].x, 9.0f);
    EXPECT_EQ(both[5].x, 1.0f);
}

TEST_F(TextureBatch, EndingAStripOfNothingAddsNothing)
{
    CParticleTexture* b = batch("strip.tga");
    b->EndStrip();
    EXPECT_EQ(b->mNumVerts, 0);
    // EndStrip on an empty batch must not lock the primitive.
    EXPECT_TRUE(mPI.mCalls.empty() || mPI.mCalls.back() != "Lock");
    const SPSVertex v{1.0f, 0.0f, 0.0f, 0u, 0.0f, 0.0f};
    // After StartStrip the first vertex is doubled (count 2), the second makes 3, and EndStrip
    // repeats the last one (count 4), which closes the strip.
    b->StartStrip();
    b->AddVertex(&v);
    EXPECT_EQ(b->mNumVerts, 2);
    b->AddVertex(&v);
    b->EndStrip();
    EXPECT_EQ(b->mNumVerts, 4);
    EXPECT_FALSE(b->mbStartingStrip);
}

TEST_F(TextureBatch, MakingAnotherBatchCurrentDrawsTheOneBefore)
{
    CParticleTexture* x = batch("x.tga");
    CParticleTexture* y = batch("y.tga");
    const SParticleRenderDetails d =
        quad(FTVector(0, 0, 0, 1), FTVector(1, 0, 0, 0), FTVector(0, 1, 0, 0), FTColour{1, 2, 3, 4});
    x->Render(false, 0);
    x->AddQuad(d);
    // Rendering the batch that is already current does not draw it: its six vertices are still
    // there to be drawn at the switch below.
    x->Render(true, 7);
    EXPECT_EQ(CParticleTexture::mpCurrentTexture, x);
    mPI.mCalls.clear();
    // Switching to y draws x in full: unlock, blend for its alpha type, select its texture, set
    // the count, draw. x is emptied afterwards.
    y->Render(false, 0);
    EXPECT_EQ(CParticleTexture::mpCurrentTexture, y);
    EXPECT_EQ(mPI.mCalls, (std::vector<std::string>{"Unlock", "SetAdditive", "SelectTexture x.tga",
                                                    "SetNumVerts 6", "Render 6 none"}));
    EXPECT_EQ(x->mNumVerts, 0);
    // Switching away from a batch without vertices still draws it, empty.
    mPI.mCalls.clear();
    x->Render(false, 0);
    // y was never locked, so there is no Unlock before its empty draw.
    EXPECT_EQ(mPI.mCalls, (std::vector<std::string>{"SetAdditive", "SelectTexture y.tga", "SetNumVerts 0",
                                                    "Render 0 none"}));
    mPI.mCalls.clear();
    // A flush draws the current batch and clears mpCurrentTexture, so a second flush finds nothing
    // to draw.
    CParticleTexture::FlushRendering(nullptr);
    EXPECT_EQ(CParticleTexture::mpCurrentTexture, nullptr);
    EXPECT_EQ(mPI.CountCalls("Render 0 none"), 1);
    CParticleTexture::FlushRendering(nullptr);
    EXPECT_EQ(mPI.CountCalls("Render 0 none"), 1);
}

// "missing.tga" is refused by GetTexture, so its batch has no texture. Without immediate
// rendering, OnEndOfTriStrip draws nothing and DrawAllTextures later draws a and b. With it, each
// strip end draws a and b at once, and DrawAllTextures then finds them empty.
TEST_F(TextureBatch, WithoutImmediateRenderingVerticesWaitForDrawAllTextures)
{
    mPI.mMissingTextures = {"missing.tga"};
    CParticleTexture* a = batch("a.tga");
    CParticleTexture* b = batch("b.tga", eAlphaModulate);
    CParticleTexture* missing = batch("missing.tga");
    const SParticleRenderDetails d =
        quad(FTVector(0, 0, 0, 1), FTVector(1, 0, 0, 0), FTVector(0, 1, 0, 0), FTColour{1, 2, 3, 4});
    for (bool immediate : {false, true})
    {
        mPI.mbRenderImmediately = immediate;
        for (CParticleTexture* t : {a, b, missing})
        {
            t->AddQuad(d);
            t->OnEndOfTriStrip();
        }
        EXPECT_EQ(mPI.CountCalls("Render 6 none"), immediate ? 2 : 0);
        CParticleTexture::DrawAllTextures();
        EXPECT_EQ(mPI.CountCalls("Render 6 none"), 2);
        // A batch without a texture is never drawn by either.
        EXPECT_EQ(missing->mNumVerts, immediate ? 12 : 6);
        EXPECT_EQ(a->mNumVerts + b->mNumVerts, 0);
        mPI.mCalls.clear();
    }
}

// Each alpha type gets its own batch of the same file. Types 2 and 3 both modulate, 4 selects
// post-processed effect 0, and 0, 6 and −1 set no blend mode at all.
TEST_F(TextureBatch, TheBlendCallFollowsTheAlphaType)
{
    struct Case
    {
        int alpha;
        const char* call;
    };
    const Case cases[] = {{0, nullptr},
                          {1, "SetAdditive"},
                          {2, "SetModulate"},
                          {3, "SetModulate"},
                          {4, "SetPostProcessedFX 0"},
                          {5, "SetSubtractive"},
                          {6, nullptr},
                          {-1, nullptr}};
    const SParticleRenderDetails d =
        quad(FTVector(0, 0, 0, 1), FTVector(1, 0, 0, 0), FTVector(0, 1, 0, 0), FTColour{1, 2, 3, 4});
    for (const Case& c : cases)
    {
        CParticleTexture* b = batch("blend.tga", static_cast<EAlphaType>(c.alpha));
        b->Render(false, 0);
        b->AddQuad(d);
        mPI.mCalls.clear();
        CParticleTexture::FlushRendering(nullptr);
        std::vector<std::string> expected{"Unlock"};
        if (c.call != nullptr)
        {
            expected.push_back(c.call);
        }
        expected.insert(expected.end(), {"SelectTexture blend.tga", "SetNumVerts 6", "Render 6 none"});
        EXPECT_EQ(mPI.mCalls, expected) << "alpha type " << c.alpha;
    }
}

// Four parameters are read (tint with 3 values, off with 9, none with no values, unknown with 2),
// followed by three textures: noise, ramp with an empty file name, and gone. Only tint and noise
// have ids from mParamIds.
TEST_F(TextureBatch, AFlushHandsTheParametersToTheShaderAndEmptiesTheBatch)
{
    mPI.mParamIds = {{"tint", 3}, {"noise", 4}};
    CParticleTexture* b = batch("fx.tga", eAlphaAdditive, "glow", "t");
    char text[] =
        "4 tint 3 1 0.5 0.25 off 1 9 none 0 unknown 1 2 3 noise \"n.tga\" ramp \"\" gone \"g.tga\" ";
    CShaderParams* params = CreateParamsFromToken(text);
    ASSERT_NE(params, nullptr);
    params->mpParams[1].mbEnabled = false;
    params->mpTextures[2].mbEnabled = false;
    // Ids come from the batch's shader, so each parameter reaches the flush with a resolved id, or
    // −1 when there is none.
    params->LookUpIds(*b->mpShader);
    CTestExtraShaderParams extra(mPI, "X");
    b->mpShaderParams = params;
    b->Render(false, 0);
    b->AddQuad(quad(FTVector(0, 0, 0, 1), FTVector(1, 0, 0, 0), FTVector(0, 1, 0, 0), FTColour{1, 2, 3, 4}));
    mPI.mCalls.clear();
    CParticleTexture::FlushRendering(&extra);
    // The flush sends only the enabled entries that have something to send: tint with id 3,
    // unknown with id −1, and noise's texture. off and gone are disabled, none has no values and
    // ramp has no texture. The extra parameters are applied before the shaded draw, and the
    // parameters are reset after it.
    EXPECT_EQ(mPI.mCalls,
              (std::vector<std::string>{"Unlock", "SetAdditive", "SelectTexture fx.tga", "SetNumVerts 6",
                                        "SetParam 3 1 0.5 0.25 12", "SetParam -1 2 4", "SetTexParam 4 n.tga",
                                        "ApplyToShader X glow", "Render 6 glow", "ResetParams"}));
    EXPECT_EQ(b->mNumVerts, 0);
    EXPECT_EQ(b->mpExtraShaderParams, &extra);
    // The batch outlives the test body, so its pointer to the set is cleared before the set is
    // freed.
    b->mpShaderParams = nullptr;
    delete params;
}

// The quad of the lit cases: centre 0, axes (1, 0, 0) and (0, 1, 0), colour
// (128, 250, 64, 200).
class LitQuad : public TextureBatch
{
protected:
    // lit.tga is the same batch on every call; zeroing its count leaves only this quad's six
    // vertices to return.
    std::vector<SPSVertex> lit(const CPSLight& light)
    {
        CParticleTexture* b = batch("lit.tga");
        b->mNumVerts = 0;
        b->AddLitQuad(quad(FTVector(0, 0, 0, 1), FTVector(1, 0, 0, 0), FTVector(0, 1, 0, 0),
                           FTColour{128, 250, 64, 200}),
                      &light);
        return vertices(*b);
    }

    CPSLight mLight{0,   FTVector(3, 1, 0, 0), FTVector(0, 0, 0, 0), 0x141414u, 0xC86400u, 10.0f, 1.0f, 0.0f,
                    0.0f};
};

// With the light at (3, 1), the corners lie at distances 2 for (1,1), √8 for (1,−1), 4 for (−1,1)
// and √20 for (−1,−1), which gives the order seen here. The nearest corner keeps the +a, +b
// texture coordinates (u 1, v 0). The farthest gets the same colour that an out-of-range light
// gives.
TEST_F(LitQuad, CornersGoNearestFirstAndTheLightFadesToTheFarthest)
{
    const std::vector<SPSVertex> v = lit(mLight);
    ASSERT_EQ(v.size(), 6u);
    // Corners 1, 3, 0, 2 by distance, first and last doubled.
    const float xs[] = {1, 1, 1, -1, -1, -1};
    const float ys[] = {1, 1, -1, 1, -1, -1};
    for (std::size_t i = 0; i < v.size(); ++i)
    {
        EXPECT_EQ(v[i].x, xs[i]) << i;
        EXPECT_EQ(v[i].y, ys[i]) << i;
    }
    EXPECT_EQ(v[0].u, 1.0f);
    EXPECT_EQ(v[0].v, 0.0f);
    EXPECT_EQ(v[0].colour, 0xC80AEBDCu);
    EXPECT_EQ(v[5].colour, 0xC80A2714u);
    EXPECT_EQ(v[5].colour, v[4].colour);
}

TEST_F(LitQuad, AttenuationCases)
{
    struct Case
    {
        const char* what;
        int type;
        FTVector position;
        float range;
        float c0;
        std::uint32_t nearest, farthest;
    };
    // A range of zero or less, or a range of 1.5 inside the nearest corner's distance of 2, lights
    // no corner. A light at (1,1) sits on a corner. The directional type ignores both the zero
    // range and c0 of 0. A light at (0,0,2) is √5 from every corner.
    const Case cases[] = {
        {"range 0", 0, FTVector(3, 1, 0, 0), 0.0f, 1.0f, 0xC80A2714u, 0xC80A2714u},
        {"negative range", 0, FTVector(3, 1, 0, 0), -5.0f, 1.0f, 0xC80A2714u, 0xC80A2714u},
        {"beyond the range", 0, FTVector(3, 1, 0, 0), 1.5f, 1.0f, 0xC80A2714u, 0xC80A2714u},
        // t = 1 at the light gives 1, not c0 + c1 + c2.
        {"at the light", 0, FTVector(1, 1, 0, 0), 10.0f, 0.25f, 0xC80AEBDCu, 0xC80A2714u},
        {"directional", 1, FTVector(3, 1, 0, 0), 0.0f, 0.0f, 0xC80AEBDCu, 0xC80A2714u},
        // Every corner as far as the others: each counts as the nearest.
        {"equally far", 1, FTVector(0, 0, 2, 0), 10.0f, 1.0f, 0xC80AEBDCu, 0xC80AEBDCu},
    };
    for (const Case& c : cases)
    {
        CPSLight light = mLight;
        light.miType = c.type;
        light.mPos = c.position;
        light.mRange = c.range;
        light.mC0 = c.c0;
        light.mC1 = 0.25f;
        light.mC2 = 0.25f;
        const std::vector<SPSVertex> v = lit(light);
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ(v[0].colour, c.nearest) << c.what;
        EXPECT_EQ(v[5].colour, c.farthest) << c.what;
    }
}

// ABGR2ARGB swaps the second and fourth bytes and keeps the others, so applying it twice gives
// back the input. RGBA2ARGB moves the lowest byte to the top.
TEST(ParticleTextureMaths, Swizzles)
{
    EXPECT_EQ(CParticleTexture::SwizzleABGR2ARGB(0x11223344u), 0x11443322u);
    EXPECT_EQ(CParticleTexture::SwizzleRGBA2ARGB(0x11223344u), 0x44112233u);
    EXPECT_EQ(CParticleTexture::SwizzleABGR2ARGB(CParticleTexture::SwizzleABGR2ARGB(0xA1B2C3D4u)),
              0xA1B2C3D4u);
}

// The offset (3, 4, 0) gives 5. 1 + 1e-19 rounds to 1 in float, so the near vertex coincides with
// the light. A separation of 1e-19 on its own also reads 0, while 1e-18 comes back as its own
// length.
TEST(ParticleTextureMaths, DistanceToTheLight)
{
    CPSLight light{};
    light.mPos = FTVector(1.0f, 2.0f, 3.0f, 0.0f);
    const SPSVertex far{4.0f, 6.0f, 3.0f, 0u, 0.0f, 0.0f};
    const SPSVertex near{1.0f + 1e-19f, 2.0f, 3.0f, 0u, 0.0f, 0.0f};
    const SPSVertex tiny{1e-19f, 0.0f, 0.0f, 0u, 0.0f, 0.0f};
    EXPECT_EQ(CParticleTexture::VertDistToLight(far, light), 5.0f);
    EXPECT_EQ(CParticleTexture::VertDistToLight(near, light), 0.0f);
    light.mPos = FTVector(0.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(CParticleTexture::VertDistToLight(tiny, light), 0.0f);
    const SPSVertex beyond{1e-18f, 0.0f, 0.0f, 0u, 0.0f, 0.0f};
    EXPECT_FLOAT_EQ(CParticleTexture::VertDistToLight(beyond, light), 1e-18f);
}

// Two batches exist: held.tga and one whose texture reports "none". The locked one is unlocked
// first, then each batch releases its primitive and its texture. The list is left empty, so a
// second shutdown makes no calls.
TEST_F(TextureBatch, ShutdownReleasesEveryBatchAndItsLockedPrimitive)
{
    CParticleTexture* b = batch("held.tga");
    b->AddQuad(quad(FTVector(0, 0, 0, 1), FTVector(1, 0, 0, 0), FTVector(0, 1, 0, 0), FTColour{1, 2, 3, 4}));
    mPI.mCalls.clear();
    CParticleTexture::ShutdownAll();
    EXPECT_EQ(mPI.mCalls, (std::vector<std::string>{"Unlock", "ReleasePrimitive", "ReleaseTexture held.tga",
                                                    "ReleasePrimitive", "ReleaseTexture none"}));
    EXPECT_EQ(mPI.miLivePrimitives, 0);
    EXPECT_EQ(CParticleTexture::mFirstParticleTexture, nullptr);
    mPI.mCalls.clear();
    CParticleTexture::ShutdownAll();
    EXPECT_TRUE(mPI.mCalls.empty());
}

} // namespace
