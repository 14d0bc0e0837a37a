#include "particles/descriptors/geometry/trail_descriptor.h"
#include "particles/render/particle_texture.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_manager.h"
#include "tests/particles/descriptors/effect_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

class TrailDescriptor : public EffectTest
{
protected:
    // A trail "T" drawn with texture "tex" and the given body lines.
    CPDTrail* Trail(const std::vector<std::string>& body)
    {
        std::vector<std::string> lines{"Blend_Mode 1", "Texture tex"};
        lines.insert(lines.end(), body.begin(), body.end());
        const std::string file = "trail" + std::to_string(miFiles++) + ".par";
        if (!Load(file, {{8, "T", lines}}))
        {
            ADD_FAILURE() << "trail file did not load";
            return nullptr;
        }
        return Get<CPDTrail>(file.substr(0, file.size() - 4).c_str(), "T");
    }

    static int Active(CParticle* p) { return *static_cast<std::int32_t*>(p->mpData); }
    static const STrailPoint& Slot(CParticle* p, int i)
    {
        return reinterpret_cast<const STrailPoint*>(static_cast<char*>(p->mpData) + 4)[i];
    }

    // One step of the trail with its particle at x along the x axis.
    static void StepAt(CPDTrail* pd, CParticle* p, float x)
    {
        p->mPos = FTVector(x, 0.0f, 10.0f, 1.0f);
        pd->ProcessParticle(p);
    }

    // The vertices drawing p adds to its batch.
    static std::vector<SPSVertex> Drawn(CPDTrail* pd, CParticle* p)
    {
        CParticleTexture* batch = pd->mpTexture;
        // A batch doubles the first vertex of its strip; that one is the
        // batch's, not the trail's.
        const int before = batch->mNumVerts + (batch->mbStartingStrip ? 1 : 0);
        pd->RenderParticle(p);
        return std::vector<SPSVertex>(batch->mpLockedVerts + std::min(before, batch->mNumVerts),
                                      batch->mpLockedVerts + batch->mNumVerts);
    }
};

TEST_F(TrailDescriptor, AStillParticleRecordsNoNewPoint)
{
    CPDTrail* pd = Trail({"Num_Points 6"});
    CParticle* p = Add(pd);
    ASSERT_NE(p, nullptr);
    StepAt(pd, p, 0.0f);
    ASSERT_NE(p->mpData, nullptr);
    EXPECT_EQ(p->mAuxWord, 6u);
    StepAt(pd, p, 0.0f);
    EXPECT_EQ(Active(p), 1);
    StepAt(pd, p, 1.0f);
    EXPECT_EQ(Active(p), 2);
    EXPECT_EQ(p->miAuxCount, p->miCount);
    EXPECT_EQ(Slot(p, p->miCount).mPosition.x, 1.0f);
}

TEST_F(TrailDescriptor, ADyingTrailLosesOnePointAStep)
{
    CPDTrail* pd = Trail({"Num_Points 10"});
    CParticle* p = Add(pd);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 7; ++i)
    {
        StepAt(pd, p, static_cast<float>(i));
    }
    ASSERT_EQ(Active(p), 7);
    pd->DieInYourOwnTime(p);
    EXPECT_EQ(p->mLife, 9.0f);
    std::vector<int> counts;
    for (int step = 0; step < 8; ++step)
    {
        mPI.Process(1.0f, 0.016f);
        ASSERT_TRUE(PARTICLE_MANAGER.IsLive(p));
        counts.push_back(Active(p));
    }
    EXPECT_EQ(counts, (std::vector<int>{6, 5, 4, 3, 2, 1, 0, 0}));
    mPI.Process(1.0f, 0.016f);
    mPI.Process(1.0f, 0.016f);
    EXPECT_FALSE(PARTICLE_MANAGER.IsLive(p));
}

TEST_F(TrailDescriptor, ABeamRunsFromItsParticleToItsFramesEndPoint)
{
    for (const char* wiggle : {"0", "1"})
    {
        CPDTrail* pd = Trail({"Type 1", "Num_Points 10", std::string("Wiggle_Factor ") + wiggle});
        CValidatedFoR handle;
        CParticle* p = PARTICLE_MANAGER.AddParticle(pd, &handle, FTVector(0.0f, 0.0f, 0.0f, 1.0f), 0, 0,
                                                    nullptr, nullptr);
        ASSERT_NE(p, nullptr);
        handle.GetFoR()->mEndPoint = FTVector(16.0f, 0.0f, 0.0f, 1.0f);
        EXPECT_FALSE(pd->ProcessParticle(p));
        ASSERT_EQ(p->mAuxWord, 10u);
        EXPECT_EQ(p->miCount, 9);
        // Slot 1 lies at the start and slot 9 at the end point, never offset;
        // slot 0 lies at the start too, offset like the rest.
        EXPECT_EQ(Slot(p, 1).mPosition.x, 0.0f);
        EXPECT_EQ(Slot(p, 1).mPosition.y, 0.0f);
        EXPECT_EQ(Slot(p, 9).mPosition.x, 16.0f);
        EXPECT_EQ(Slot(p, 9).mPosition.z, 0.0f);
        bool offset = false;
        for (int i = 0; i < 10; ++i)
        {
            const float onLine = i == 0 ? 0.0f : 2.0f * static_cast<float>(i - 1);
            offset = offset || Slot(p, i).mPosition.x != onLine || Slot(p, i).mPosition.y != 0.0f;
            EXPECT_TRUE(Slot(p, i).mbActive);
        }
        EXPECT_EQ(offset, wiggle[0] == '1');
        // Every slot counts as a point: the beam draws.
        EXPECT_EQ(Active(p), 10);
        EXPECT_FALSE(Drawn(pd, p).empty());
        PARTICLE_MANAGER.ClearAllParticles();
    }
}

TEST_F(TrailDescriptor, ABeamOfFewerThanThreeSlotsOrWithoutAFrameDoesNothing)
{
    CPDTrail* pd = Trail({"Type 1", "Num_Points 2"});
    CValidatedFoR handle;
    CParticle* p =
        PARTICLE_MANAGER.AddParticle(pd, &handle, FTVector(0.0f, 0.0f, 0.0f, 1.0f), 0, 0, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(pd->ProcessParticle(p));
    EXPECT_FALSE(Slot(p, 0).mbActive);
    EXPECT_FALSE(Slot(p, 1).mbActive);
    EXPECT_TRUE(Drawn(pd, p).empty());

    // Without a frame a beam makes no points and waits; once it has had
    // them, losing its frame asks for its death.
    CPDTrail* beam = Trail({"Type 1", "Num_Points 5"});
    CParticle* loose = Add(beam);
    ASSERT_NE(loose, nullptr);
    EXPECT_FALSE(beam->ProcessParticle(loose));
    EXPECT_EQ(loose->mpData, nullptr);
    CValidatedFoR held;
    CParticle* framed =
        PARTICLE_MANAGER.AddParticle(beam, &held, FTVector(0.0f, 0.0f, 0.0f, 1.0f), 0, 0, nullptr, nullptr);
    ASSERT_NE(framed, nullptr);
    EXPECT_FALSE(beam->ProcessParticle(framed));
    framed->mpFoR = nullptr;
    EXPECT_TRUE(beam->ProcessParticle(framed));
}

TEST_F(TrailDescriptor, TheTailFadesFromItsMiddle)
{
    struct Case
    {
        int mAge;
        float mValue;
        // The alpha factor worked by hand, before the colour's own alpha.
        int mFactor;
    };
    CPDTrail* pd = Trail({"Num_Points 10", "Fade_Tail 1"});
    CParticle* p = Add(pd);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 8; ++i)
    {
        StepAt(pd, p, static_cast<float>(i));
    }
    ASSERT_EQ(Active(p), 8);
    // Half of 8 points is 4: younger points are opaque; from age 4 the alpha
    // falls by 285 / 4 an age (255 - 3 * 285 / 4 = 42 at age 7) and is then
    // scaled by the point's value ((a * (int)(255 * value)) >> 8).
    for (const Case& c :
         {Case{3, 1.0f, 255}, Case{3, 0.5f, 255}, Case{4, 1.0f, 254}, Case{7, 1.0f, 41}, Case{7, 0.5f, 20}})
    {
        FTColour colour;
        pd->GetTrailCol(c.mAge, c.mValue, p, colour);
        EXPECT_EQ(colour.a, c.mFactor * 255 >> 8) << c.mAge << " " << c.mValue;
        EXPECT_EQ(colour.r, 255);
    }
}

TEST_F(TrailDescriptor, TheBlendModeAndTheFadePointShapeTheColour)
{
    struct Case
    {
        std::vector<std::string> mBody;
        float mLife;
        FTColour mColour;
    };
    const std::vector<Case> cases{
        // Additive: premultiplied by 254 (255 * 255 >> 8), alpha 0.
        {{"Blend_Mode 0"}, -2.0f, FTColour{253, 253, 253, 0}},
        {{"Type 1", "Fade_Point 10"}, 5.0f, FTColour{255, 255, 255, 127 * 255 >> 8}},
        {{"Type 1", "Fade_Point 10"}, 20.0f, FTColour{255, 255, 255, 254}},
        // A fade point of 0 would divide by 0: the beam stays opaque.
        {{"Type 1", "Fade_Point 0"}, -0.5f, FTColour{255, 255, 255, 254}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        CPDTrail* pd = Trail(cases[i].mBody);
        CParticle* p = Add(pd);
        ASSERT_NE(p, nullptr);
        p->mLife = cases[i].mLife;
        FTColour colour;
        pd->GetTrailCol(0, 1.0f, p, colour);
        EXPECT_EQ(colour.getIntARGB(), cases[i].mColour.getIntARGB()) << "case " << i;
    }
}

TEST_F(TrailDescriptor, ATrailTooSmallOnScreenDrawsNothing)
{
    struct Case
    {
        float mDistance;
        bool mDrawn;
    };
    // 102400 * 1 / (1 + d^2): 0.1024 at 1000, 0.09998 at 1012.
    CPDTrail* pd = Trail({"Width 1", "Start_Width 0.5"});
    for (const Case& c : {Case{1000.0f, true}, Case{1012.0f, false}})
    {
        CParticle* p = Add(pd, FTVector(0.0f, 0.0f, c.mDistance, 1.0f));
        ASSERT_NE(p, nullptr);
        pd->ProcessParticle(p);
        p->mPos.x = 1.0f;
        pd->ProcessParticle(p);
        EXPECT_EQ(Drawn(pd, p).empty(), !c.mDrawn) << c.mDistance;
        PARTICLE_MANAGER.DeleteParticle(p);
    }
}

TEST_F(TrailDescriptor, TheWidthFollowsLifeOnlyWhenThereIsALife)
{
    struct Case
    {
        std::string mLife;
        float mParticleLife;
        float mHalfWidth;
    };
    // Flat: the side is the segment crossed with (0, 0, -1), along y here.
    for (const Case& c : {Case{"0", -2.0f, 2.0f}, Case{"10", 5.0f, 1.0f}})
    {
        CPDTrail* pd = Trail({"Flat 1", "Width 2", "Start_Width 2", "Width_With_Life 1", "Life " + c.mLife,
                              "Num_Points 2", "Fade_Tail 0"});
        CParticle* p = Add(pd);
        ASSERT_NE(p, nullptr);
        p->mLife = c.mParticleLife;
        StepAt(pd, p, 0.0f);
        StepAt(pd, p, 3.0f);
        const std::vector<SPSVertex> v = Drawn(pd, p);
        // The strip's doubled first vertex, the older point's pair at the
        // start width, the newer point's pair, the repeated last vertex.
        ASSERT_EQ(v.size(), 6u) << c.mLife;
        EXPECT_EQ(v[1].y, 2.0f);
        EXPECT_EQ(v[3].y, c.mHalfWidth);
        EXPECT_EQ(v[4].y, -c.mHalfWidth);
    }
}

} // namespace
