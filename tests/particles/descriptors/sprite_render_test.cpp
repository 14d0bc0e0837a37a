/*
 * Checks the simple sprite descriptor's visibility tests, colour and fade rules, quad axes and its
 * batch path. SpriteRender builds sprites through the EffectTest fixture with sorted rendering on
 * and the manager's frame number fixed, and Drawn adds lines that switch off the size and life
 * fades and give a texture, so a rendered quad reaches a vertex batch. Each test adds particles,
 * calls one descriptor method directly, then reads the particle's render details or the batch's
 * vertex count. SpriteBatch runs BatchRenderParticles from a chosen particle and reads back where
 * that run says the next one starts.
 */
#include "particles/descriptors/sprite_descriptor.h"
#include "particles/render/particle_texture.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_manager.h"
#include "tests/particles/descriptors/effect_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{

class SpriteRender : public EffectTest
{
protected:
    void SetUp() override
    {
        EffectTest::SetUp();
        // RenderParticle adds nothing while this is off, as WithoutSortedRenderingNothingIsTouched
        // shows, so every test that counts vertices depends on it.
        mPI.mbSortedRendering = true;
        // Each test starts on a frame of its own slot.
        PARTICLE_MANAGER.miFrameNumber = 1000;
    }

    // A drawn sprite without the fades that depend on size and life.
    CPDSimpleSprite* Drawn(std::vector<std::string> body)
    {
        // These go in front of the caller's lines; with both fades off, colour and alpha are not
        // scaled by size or life, and the texture gives the quad a batch to land in.
        body.insert(body.begin(), {"Fade_Large_Particles 0", "Fade_Col 0", "Texture spark.tga"});
        return Sprite(body);
    }

    // A drawn quad adds 6 to this count, as the tests below expect.
    static int Vertices(const CPDSimpleSprite& sprite) { return sprite.mpTexture->mNumVerts; }
};

TEST_F(SpriteRender, TheSizeTestPassesJustInsideTheDistanceLimit)
{
    CPDSimpleSprite* sprite = Drawn({"Radius 1 NONE", "LOD_Bias 1"});
    const FTVector camera(0.0f, 0.0f, 0.0f, 1.0f);
    struct Case
    {
        float d2;
        int visible;
    };
    // The two squared distances lie one unit either side of 102400, so radius 1 at LOD bias 1
    // passes on the near side and fails on the far side.
    for (const Case c : {Case{102399.0f, 1}, Case{102401.0f, 0}})
    {
        CParticle* p = Add(sprite, FTVector(std::sqrt(c.d2), 0.0f, 0.0f, 1.0f));
        // The square root, squared again, must land close enough to d2 that the particle really
        // sits on the intended side of the limit.
        ASSERT_NEAR(p->mPos.x * p->mPos.x, c.d2, 0.01f);
        EXPECT_EQ(sprite->DetermineVisibility(p, nullptr, 0, 16, &camera, camera), c.visible) << c.d2;
    }
}

TEST_F(SpriteRender, ASpriteTooSmallIsRetestedOnlyOnItsSlotsFrame)
{
    CPDSimpleSprite* sprite = Drawn({"Radius 0.001 NONE"});
    const FTVector camera(0.0f, 0.0f, 0.0f, 1.0f);
    CParticle* p = Add(sprite, FTVector(0.0f, 0.0f, 1000.0f, 1.0f));
    // The low bits, 3, are the particle's slot; bit 64 is cleared when the size test fails, as the
    // next check shows.
    p->miCount = 3 | 64;
    EXPECT_EQ(sprite->DetermineVisibility(p, nullptr, 5, 16, &camera, camera), 0);
    EXPECT_EQ(p->miCount, 3);
    // Big now, but the cached answer stands until its slot comes round.
    p->mScale = p->mRenderScale = 100.0f;
    // Frames 6 to 18 masked by 15 run through slots 6 to 15, then 0, 1 and 2, never 3, so the
    // cached failure is reused each time.
    for (int frame = 6; frame <= 18; ++frame)
    {
        EXPECT_EQ(sprite->DetermineVisibility(p, nullptr, frame & 15, 16, &camera, camera), 0) << frame;
    }
    // 19 & 15 = 3 is the particle's own slot, so the size is tested again and the larger scale now
    // passes.
    EXPECT_EQ(sprite->DetermineVisibility(p, nullptr, 19 & 15, 16, &camera, camera), 1);
    // The main view's bit alone; the test bit stays off, the particle visible.
    EXPECT_EQ(p->miCount, 3 | 16);
}

TEST_F(SpriteRender, OnlyLivingOrImmortalParticlesAreDrawn)
{
    CPDSimpleSprite* sprite = Drawn({});
    const FTVector camera(0.0f, 0.0f, 0.0f, 1.0f);
    // Pairs of life and expected visibility: among lives of zero or below only -2 is drawn, while
    // -1, -1.5 and 0 are not; a positive life is drawn.
    const float cases[][2] = {{-2.0f, 1}, {-1.0f, 0}, {0.0f, 0}, {-1.5f, 0}, {0.5f, 1}};
    for (const auto& c : cases)
    {
        CParticle* p = Add(sprite);
        p->mLife = c[0];
        EXPECT_EQ(sprite->DetermineVisibility(p, nullptr, 0, 16, &camera, camera), c[1]) << c[0];
    }
}

TEST_F(SpriteRender, AFramePlacedTooLongAgoHidesItsParticles)
{
    CParticleFoR frame;
    mPI.mClock = 10.0f;
    // With the clock at 10, an update 0.1 old is already too old and one 0.09 old still counts; a
    // negative time also counts as valid.
    const float cases[][2] = {{9.9f, 0}, {9.91f, 1}, {-1.0f, 1}};
    for (const auto& c : cases)
    {
        frame.mLastUpdateTime = c[0];
        EXPECT_EQ(frame.IsUpdateValid(), c[1] != 0) << c[0];
    }
}

TEST_F(SpriteRender, TheLifeFadeIsBentQuadratically)
{
    struct Case
    {
        float life;
        int fade;
    };
    CPDSimpleSprite* sprite = Sprite({"Fade_Col 1", "Life 100", "Blend_Mode 1"});
    const FTVector view(0.0f, 0.0f, 1.0f, 0.0f);
    // The fade of 72 at half life lies well below the 127 a straight line from 255 to 0 would
    // give.
    for (const Case c : {Case{100.0f, 253}, Case{50.0f, 72}, Case{10.0f, 25}, Case{0.0f, 0}})
    {
        CParticle* p = Add(sprite);
        p->mLife = c.life;
        sprite->CalcParticleColour(p, 0, 0.0f, nullptr, view);
        // Blend class 1 scales the white's alpha by the fade.
        EXPECT_EQ(p->mRenderDetails.mMeshColour.a, (255 * c.fade) >> 8) << c.life;
        EXPECT_EQ(p->mRenderDetails.mMeshColour.r, 255);
    }
}

TEST_F(SpriteRender, LargeParticlesFadeBetweenTheirTwoRatios)
{
    CPDSimpleSprite* sprite = Sprite({"Min_Fade_Out 0.3", "Max_Fade_Out 0.5"});
    // At distance 10 the ratio is a tenth of the quad's size.
    const float cases[][2] = {{4.0f, 127}, {3.0f, 255}, {5.1f, 0}};
    // Size 4 gives ratio 0.4, halfway from 0.3 to 0.5, so 127; size 3 sits at the lower ratio and
    // keeps 255; 5.1 passes 0.5 and gives 0.
    for (const auto& c : cases)
    {
        CParticle* p = Add(sprite, FTVector(0.0f, 0.0f, 10.0f, 1.0f));
        p->mRenderDetails.mSpriteAxes[1] = FTVector(c[0], 0.0f, 0.0f, 1.0f);
        p->mRenderDetails.mSpriteAxes[2] = FTVector(0.0f, 0.0f, 0.0f, 1.0f);
        EXPECT_EQ(sprite->FadeLargeParticles(p), c[1]) << c[0];
    }
}

TEST_F(SpriteRender, TheWrapAlphaFadesNearTheBoxFaces)
{
    CPDSimpleSprite* sprite = Sprite({"Wrapping_Box 10", "Wrapping_Box_Alpha_Band 0.1"});
    // x = 9.5 lies 0.5 inside the face at 10 and gets half alpha, 127; a point with no coordinate
    // beyond 8 keeps the full 255.
    EXPECT_EQ(sprite->CalculateWrapAlpha(Add(sprite, FTVector(9.5f, 0.0f, 0.0f, 1.0f))), 127);
    EXPECT_EQ(sprite->CalculateWrapAlpha(Add(sprite, FTVector(-2.0f, 8.0f, 3.0f, 1.0f))), 255);
}

TEST_F(SpriteRender, AFacingSpriteSeenEdgeOnDrawsNothing)
{
    // Its -Y axis lies across the view: the factor is 0.
    CPDSimpleSprite* sprite = Drawn({"Axis_Aligned 5"});
    CParticle* p = Add(sprite);
    sprite->RenderParticle(p);
    EXPECT_EQ(p->mRenderDetails.mSpriteAux[0], 0.0f);
    EXPECT_EQ(Vertices(*sprite), 0);
    // Turned to face the camera it draws.
    p->mOrientation = FTMatrix{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0};
    sprite->RenderParticle(p);
    EXPECT_EQ(Vertices(*sprite), 6);
}

TEST_F(SpriteRender, AStreakRunsItsLengthAlongTheParticlesY)
{
    CPDSimpleSprite* sprite = Drawn({"Axis_Aligned 6", "Length 4 NONE", "Radius 1 NONE"});
    CParticle* p = Add(sprite, FTVector(1.0f, 0.0f, 10.0f, 1.0f));
    sprite->RenderParticle(p);
    const SParticleRenderDetails& quad = p->mRenderDetails;
    // Axis 0 carries the particle's x of 1 and a y of 2, half the length of 4; axis 1 squares to
    // 16, the full length, and axis 2 to the radius 1 squared.
    EXPECT_FLOAT_EQ(quad.mSpriteAxes[0].y, 2.0f);
    EXPECT_FLOAT_EQ(quad.mSpriteAxes[0].x, 1.0f);
    EXPECT_FLOAT_EQ(quad.mSpriteAxes[1].MagnitudeSq(), 16.0f);
    EXPECT_FLOAT_EQ(quad.mSpriteAxes[2].MagnitudeSq(), 1.0f);
    EXPECT_EQ(Vertices(*sprite), 6);

    // With no width the quad is dropped, not divided by zero (a screen-size
    // sprite passes the size test at any size).
    CPDSimpleSprite* flat = Drawn({"Axis_Aligned 6", "Length 4 NONE", "Radius 1 NONE", "2D 1"});
    CParticle* q = Add(flat);
    q->mScale = 0.0f;
    flat->RenderParticle(q);
    // Still the first sprite's 6: both sprites draw with spark.tga, and the zero-width quad adds
    // no vertices.
    EXPECT_EQ(Vertices(*flat), 6);
}

TEST_F(SpriteRender, WithoutSortedRenderingNothingIsTouched)
{
    CPDSimpleSprite* sprite = Drawn({});
    CParticle* p = Add(sprite);
    mPI.mbSortedRendering = false;
    const std::int16_t word = p->miCount;
    SParticleRenderDetails before;
    // A byte copy, so the whole details struct can be compared byte for byte once the call
    // returns.
    std::memcpy(&before, &p->mRenderDetails, sizeof before);
    sprite->RenderParticle(p);
    EXPECT_EQ(p->miCount, word);
    EXPECT_EQ(std::memcmp(&before, &p->mRenderDetails, sizeof before), 0);
    EXPECT_EQ(Vertices(*sprite), 0);
    mPI.mbSortedRendering = true;
    sprite->RenderParticle(p);
    EXPECT_EQ(Vertices(*sprite), 6);
}

TEST_F(SpriteRender, LightingMixesTheGroundLightAndClampsAboveAHundredPercent)
{
    struct Case
    {
        float percentage;
        int red;
        int green;
    };
    // A red light of 255 (twice neutral) on white: the red channel doubles
    // (capped), the green one fades by the share; 400% would go negative.
    for (const Case c :
         {Case{100.0f, 255, 0}, Case{50.0f, 255, 127}, Case{0.0f, 255, 255}, Case{400.0f, 255, 0}})
    {
        CPDSimpleSprite* sprite = Sprite({"Lighting_How: 2", "Fade_Col 0", "Blend_Mode 1"});
        // Set on the field after loading instead of through the body, so one body serves every
        // percentage.
        sprite->Mod_Percentage = c.percentage;
        CParticle* p = Add(sprite);
        // Only the top byte carries light; green gets none and falls by the percentage share, 255
        // * (1 - 0.5) giving 127 at 50.
        p->muLightColour = 0xFF000000u;
        sprite->CalcParticleColour(p, 0, 0.0f, nullptr, FTVector(0.0f, 0.0f, 1.0f, 0.0f));
        EXPECT_EQ(p->mRenderDetails.mMeshColour.r, c.red) << c.percentage;
        EXPECT_EQ(p->mRenderDetails.mMeshColour.g, c.green) << c.percentage;
    }
}

// Batch path.

class SpriteBatch : public SpriteRender
{
protected:
    // BatchRenderParticles writes into resume the particle the next run should start from, or
    // nullptr when the list is used up.
    CParticle* Resume(CPDSimpleSprite& sprite, CParticle* first)
    {
        CParticle* resume = &mSentinel;
        sprite.BatchRenderParticles(true, first, resume);
        return resume;
    }

    // The value resume starts from; a result still equal to it would show that the call wrote
    // nothing.
    CParticle mSentinel;
};

TEST_F(SpriteBatch, ARunStopsWhereTheExtraParametersChange)
{
    CPDSimpleSprite* sprite = Drawn({});
    CParticle* first = Add(sprite);
    Add(sprite);
    CParticle* third = Add(sprite);
    Add(sprite);
    CTestExtraShaderParams extra(mPI, "extra");
    third->mpExtraShaderParams = &extra;
    EXPECT_EQ(Resume(*sprite, first), third);
    // Two quads of 6 were drawn before the run stopped at the third particle, whose extra
    // parameters differ.
    EXPECT_EQ(Vertices(*sprite), 12);
    // The third starts a run that goes to the end, where the fourth differs.
    EXPECT_EQ(Resume(*sprite, third), third->mpNext);
    EXPECT_EQ(Resume(*sprite, third->mpNext), nullptr);
    // 24 = four quads of 6, one for each particle.
    EXPECT_EQ(Vertices(*sprite), 24);
}

TEST_F(SpriteBatch, BlendModeTwoIsOnlyAppendedByTheStripForm)
{
    CPDSimpleSprite* sprite = Drawn({"Blend_Mode 2"});
    CParticle* p = Add(sprite);
    EXPECT_EQ(Resume(*sprite, p), nullptr);
    EXPECT_EQ(Vertices(*sprite), 0);
    // The strip form appends the blend-mode-2 quad that the resumable call above left out.
    sprite->BatchRenderParticles(true);
    ASSERT_EQ(Vertices(*sprite), 6);
    // The strip form's colour word runs alpha, red, green, blue.
    const FTColour c = p->mRenderDetails.mMeshColour;
    EXPECT_EQ(sprite->mpTexture->mpLockedVerts[0].colour, c.getIntARGB());
}

TEST_F(SpriteBatch, ScreenSizeSpritesGrowWithDistanceBeyondOne)
{
    CPDSimpleSprite* sprite = Drawn({"2D 1", "Radius 0.5 NONE"});
    CParticle* far = Add(sprite, FTVector(0.0f, 0.0f, 10.0f, 1.0f));
    CParticle* near = Add(sprite, FTVector(0.0f, 0.0f, 0.5f, 1.0f));
    Resume(*sprite, far);
    // 0.5 times distance 10 gives 5; at distance 0.5 the radius stays 0.5 instead of shrinking to
    // 0.25.
    EXPECT_FLOAT_EQ(far->mRenderDetails.mSpriteAxes[1].x, 5.0f);
    EXPECT_FLOAT_EQ(far->mRenderDetails.mSpriteAxes[2].y, 5.0f);
    EXPECT_EQ(near->mRenderDetails.mSpriteAxes[1].x, 0.5f);
}

TEST_F(SpriteBatch, RotationIsHalfTurnsFacingTheCameraAndRadiansInTheParticlesPlanes)
{
    CPDSimpleSprite* facing = Drawn({"Rotation 0.5 NONE", "Radius 1 NONE"});
    CParticle* p = Add(facing);
    Resume(*facing, p);
    // A quarter turn: the right axis goes to -up.
    EXPECT_NEAR(p->mRenderDetails.mSpriteAxes[1].x, 0.0f, 1e-6f);
    EXPECT_NEAR(p->mRenderDetails.mSpriteAxes[1].y, -1.0f, 1e-6f);

    CPDSimpleSprite* planar = Drawn({"Rotation 0.5 NONE", "Radius 1 NONE", "Axis_Aligned 1"});
    CParticle* q = Add(planar);
    Resume(*planar, q);
    // In the particle's planes 0.5 is in radians: cos 0.5 along x and -sin 0.5 along y.
    EXPECT_FLOAT_EQ(q->mRenderDetails.mSpriteAxes[1].x, std::cos(0.5f));
    EXPECT_FLOAT_EQ(q->mRenderDetails.mSpriteAxes[1].y, -std::sin(0.5f));

    // Rotation 0: exactly the camera axes.
    CPDSimpleSprite* plain = Drawn({"Radius 1 NONE"});
    CParticle* r = Add(plain);
    Resume(*plain, r);
    EXPECT_EQ(r->mRenderDetails.mSpriteAxes[1].x, 1.0f);
    EXPECT_EQ(r->mRenderDetails.mSpriteAxes[2].y, 1.0f);
}

TEST_F(SpriteBatch, ViewFadeScalesAlphaCloseToTheCameraUnlessItsDistanceIsZero)
{
    struct Case
    {
        const char* fade;
        int alpha;
    };
    // Half a unit from the camera with a fade distance of 2: alpha * 63 >> 8.
    for (const Case c : {Case{"View_Fade_Dist 0", 255}, Case{"View_Fade_Dist 2", 62}})
    {
        CPDSimpleSprite* sprite = Drawn({"Blend_Mode 1", c.fade});
        CParticle* p = Add(sprite, FTVector(0.0f, 0.0f, 0.5f, 1.0f));
        Resume(*sprite, p);
        EXPECT_EQ(p->mRenderDetails.mMeshColour.a, c.alpha) << c.fade;
    }
}

TEST_F(SpriteBatch, AnAnimatedSpriteTakesItsCellFromTheTable)
{
    CPDSimpleSprite* sprite = Drawn({"Anim_Type 2", "Texture_Size 2", "Texture_Number 4", "End_Frame 9"});
    CParticle* p = Add(sprite);
    p->mAccumulator = 2.5f;
    Resume(*sprite, p);
    // Cell 6 of the 4 x 4 atlas.
    EXPECT_EQ(p->mRenderDetails.mSpin.x, 0.5f);
    EXPECT_EQ(p->mRenderDetails.mSpin.y, 0.25f);
}

} // namespace
