/*
 * Covers the pompom node, which lays a row of particles of one spawnee along an axis from its own
 * position. It checks spacing, colour fractions, scale and lifetime, and what happens when the
 * pool refuses a child. It also checks count and axis edge cases, selectors, and pompoms made by
 * an emitter. The tests use mBirthTime on the pompom particle as the number of living children.
 * The row's children are found by walking the manager's list for particles whose mpPomPomSource is
 * the pompom particle.
 */
#include "particles/descriptors/emitter_descriptor.h"
#include "particles/descriptors/geometry/pompom_descriptor.h"
#include "particles/runtime/particle_manager.h"
#include "tests/particles/descriptors/effect_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// A selector that answers its two children in turn and counts its picks.
class CAlternatingSelector : public CTestParticleDescriptor
{
public:
    // Type 4 is the selector type. This selector alternates between a and b instead of choosing by
    // weight.
    CAlternatingSelector(CParticleDescriptor* a, CParticleDescriptor* b)
        : CTestParticleDescriptor(4), mpA(a), mpB(b)
    {
    }
    // miPicks counts each call, so a test can tell how many times the pompom asked.
    CParticleDescriptor* GetSpawnee() override { return miPicks++ % 2 == 0 ? mpA : mpB; }

    CParticleDescriptor* mpA;
    CParticleDescriptor* mpB;
    int miPicks = 0;
};

class PomPomDescriptor : public EffectTest
{
protected:
    // A pompom "P" of sprites "S" with the given body lines.
    CPDPomPom* PomPom(const std::vector<std::string>& body)
    {
        std::vector<std::string> lines{"pom_pom_spawn_pd S"};
        lines.insert(lines.end(), body.begin(), body.end());
        const std::string file = "pom" + std::to_string(miFiles++) + ".par";
        // "T" is a second sprite, so the selector test has two kinds to tell apart.
        if (!Load(file, {{1, "S", {"Life 100"}}, {1, "T", {"Life 100"}}, {15, "P", lines}}))
        {
            ADD_FAILURE() << "pompom file did not load";
            return nullptr;
        }
        mSpace = file.substr(0, file.size() - 4);
        return Get<CPDPomPom>(mSpace.c_str(), "P");
    }

    // The children made by the pompom particle, oldest first.
    static std::vector<CParticle*> Children(CParticle* p)
    {
        std::vector<CParticle*> children;
        for (CParticle* q = PARTICLE_MANAGER.mpFirst; q != nullptr; q = q->mpManagerNext)
        {
            if (q->mpPomPomSource == p)
            {
                // Inserting at the front reverses the manager list, which holds its newest
                // particle at mpFirst, so the result is oldest first.
                children.insert(children.begin(), q);
            }
        }
        return children;
    }

    std::string mSpace;
};

TEST_F(PomPomDescriptor, ARowOfFiveAlongYIsEvenlySpacedWithItsFractions)
{
    CPDPomPom* pd = PomPom(
        {"pom_pom_num_particles 5", "pom_pom_len 8 NONE", "pom_pom_axis 1", "pom_pom_radius 0.5 NONE"});
    CParticle* single = Add(Get<CParticleDescriptor>(mSpace.c_str(), "S"));
    ASSERT_NE(single, nullptr);
    // A lone sprite's scales are the baseline that the row's 0.5 radius is measured against.
    const float scale = single->mScale;
    const float renderScale = single->mRenderScale;
    CParticle* p = Add(pd, FTVector(1.0f, 2.0f, 3.0f, 1.0f));
    ASSERT_NE(p, nullptr);
    // A birth time of -1 marks a pompom that has not yet made its row.
    EXPECT_EQ(p->mBirthTime, -1.0f);
    EXPECT_FALSE(pd->ProcessParticle(p));
    const std::vector<CParticle*> row = Children(p);
    ASSERT_EQ(row.size(), 5u);
    EXPECT_EQ(p->mBirthTime, 5.0f);
    for (std::size_t i = 0; i < row.size(); ++i)
    {
        EXPECT_EQ(row[i]->mPos.x, 1.0f);
        // A length of 8 over 5 children gives 8 / (5 - 1) = 2 between neighbours, starting at the
        // pompom's y of 2.
        EXPECT_EQ(row[i]->mPos.y, 2.0f + 2.0f * static_cast<float>(i));
        EXPECT_EQ(row[i]->mPos.z, 3.0f);
        // Child i gets a colour fraction of i / 5, so 0, 0.2 … 0.8.
        EXPECT_FLOAT_EQ(row[i]->mPomPomColourPos, 0.2f * static_cast<float>(i));
        EXPECT_EQ(row[i]->mLife, -2.0f);
        EXPECT_EQ(row[i]->mScale, 0.5f * scale);
        EXPECT_EQ(row[i]->mRenderScale, 0.5f * renderScale);
    }

    // The pompom lives while a child does and dies on the step after the last.
    EXPECT_FALSE(pd->ProcessParticle(p));
    for (CParticle* child : row)
    {
        PARTICLE_MANAGER.DeleteParticle(child);
    }
    // Deleting the children brings the pompom's count down to 0.
    EXPECT_EQ(p->mBirthTime, 0.0f);
    EXPECT_TRUE(pd->ProcessParticle(p));
}

TEST_F(PomPomDescriptor, AChildThePoolRefusesClosesUpTheRow)
{
    // A pool of 4,096 records stays at 0 per mille full over a handful of
    // creations.
    mPI.Shutdown();
    const SPSInit large = TestParticleInit(8, 512);
    ASSERT_TRUE(mPI.Init(&large));
    CPDPomPom* pd = PomPom({"pom_pom_num_particles 5", "pom_pom_len 8 NONE", "pom_pom_axis 1"});
    CParticle* p = Add(pd, FTVector(0.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_NE(p, nullptr);
    // The sprite throttle refuses exactly the attempts whose dropout counter
    // is a multiple of 5 while the pool is 0 per mille full; the third
    // child's attempt is the fifth count.
    PARTICLE_MANAGER.mInit.miSpriteSoftLimit = -1;
    PARTICLE_MANAGER.mInit.miSpriteHardLimit = 1000;
    PARTICLE_MANAGER.mInit.miSpriteDropoutPeriod = 5;
    PARTICLE_MANAGER.mInit.miSpriteDropoutBase = -1;
    particles_created_this_frame = 0;
    // With the counter at 2, the attempts for children 1 to 5 count 3, 4, 5, 6 and 7. Only the
    // third child's attempt lands on the multiple of 5.
    dropout_counter = 2;
    pd->ProcessParticle(p);
    std::vector<float> offsets;
    for (CParticle* child : Children(p))
    {
        offsets.push_back(child->mPos.y);
    }
    // The refused child leaves no gap: the four that were made take the first four slots at
    // spacing 2.
    EXPECT_EQ(offsets, (std::vector<float>{0.0f, 2.0f, 4.0f, 6.0f}));
    EXPECT_EQ(p->mBirthTime, 4.0f);
}

TEST_F(PomPomDescriptor, TheCountAndTheAxisDecideTheRow)
{
    struct Case
    {
        int mCount;
        int mAxis;
        std::vector<FTVector> mPositions;
    };
    // A count of zero or less makes no row. Axis 0 runs along x and axis 2 along z, and axis 7
    // also gives z.
    const std::vector<Case> cases{
        {0, 1, {}},
        {-3, 1, {}},
        // One child sits at the start: its row has no length to divide.
        {1, 1, {FTVector(0.0f, 0.0f, 0.0f, 0.0f)}},
        {2, 0, {FTVector(0.0f, 0.0f, 0.0f, 0.0f), FTVector(8.0f, 0.0f, 0.0f, 0.0f)}},
        {2, 2, {FTVector(0.0f, 0.0f, 0.0f, 0.0f), FTVector(0.0f, 0.0f, 8.0f, 0.0f)}},
        {2, 7, {FTVector(0.0f, 0.0f, 0.0f, 0.0f), FTVector(0.0f, 0.0f, 8.0f, 0.0f)}},
    };
    for (const Case& c : cases)
    {
        CPDPomPom* pd = PomPom({"pom_pom_num_particles " + std::to_string(c.mCount), "pom_pom_len 8 NONE",
                                "pom_pom_axis " + std::to_string(c.mAxis)});
        CParticle* p = Add(pd, FTVector(0.0f, 0.0f, 0.0f, 1.0f));
        ASSERT_NE(p, nullptr);
        EXPECT_FALSE(pd->ProcessParticle(p));
        const std::vector<CParticle*> row = Children(p);
        ASSERT_EQ(row.size(), c.mPositions.size()) << c.mCount;
        for (std::size_t i = 0; i < row.size(); ++i)
        {
            EXPECT_EQ(row[i]->mPos.x, c.mPositions[i].x);
            EXPECT_EQ(row[i]->mPos.y, c.mPositions[i].y);
            EXPECT_EQ(row[i]->mPos.z, c.mPositions[i].z);
        }
        // With no child made the pompom dies on its next step.
        EXPECT_EQ(pd->ProcessParticle(p), row.empty()) << c.mCount;
        // Clears the pool so the next case's row is counted alone.
        PARTICLE_MANAGER.ClearAllParticles();
    }
}

TEST_F(PomPomDescriptor, ASelectorIsAskedOnceForTheWholeRow)
{
    CPDPomPom* pd = PomPom({"pom_pom_num_particles 4", "pom_pom_len 3 NONE"});
    CParticleDescriptor* s = Get<CParticleDescriptor>(mSpace.c_str(), "S");
    CParticleDescriptor* t = Get<CParticleDescriptor>(mSpace.c_str(), "T");
    // The first pick returns t, so a single ask gives a row made only of T.
    CAlternatingSelector selector(t, s);
    pd->pom_pom_spawn_pd = &selector;
    CParticle* p = Add(pd);
    ASSERT_NE(p, nullptr);
    pd->ProcessParticle(p);
    EXPECT_EQ(selector.miPicks, 1);
    const std::vector<CParticle*> row = Children(p);
    ASSERT_EQ(row.size(), 4u);
    for (CParticle* child : row)
    {
        EXPECT_EQ(child->mpDescriptor, t);
    }
    PARTICLE_MANAGER.ClearAllParticles();
    // The selector is a local, so the real spawnee is put back before the selector goes out of
    // scope.
    pd->pom_pom_spawn_pd = s;
}

TEST_F(PomPomDescriptor, AnEmitterStringsAPomPomWhereItPlacesIt)
{
    ASSERT_TRUE(Load(
        "emitpom.par",
        {{1, "S", {"Life 100"}},
         {15, "P", {"pom_pom_spawn_pd S", "pom_pom_num_particles 3", "pom_pom_len 4 NONE", "pom_pom_axis 0"}},
         {2,
          "E",
          {"Particle_Descriptor P", "Emit_Per_Turn 1 NONE", "Life 10", "Velocity_Randomness 0 NONE",
           "Initial_Velocity_Y 0 NONE"}}}));
    CParticle* emitter = Add(Get<CPDEmitter>("emitpom", "E"), FTVector(0.0f, 0.0f, 10.0f, 1.0f));
    ASSERT_NE(emitter, nullptr);
    // The emitter's children start at the frame origin (it has no mover that
    // carries them along): the row runs from x 0 to 4.
    emitter->mpDescriptor->ProcessParticle(emitter);
    ASSERT_EQ(PARTICLE_MANAGER.CountParticles(15), 1);
    CParticle* pompom = nullptr;
    for (CParticle* q = PARTICLE_MANAGER.mpFirst; q != nullptr; q = q->mpManagerNext)
    {
        // The last type-15 particle found in the walk is the pompom. The count check above ensures
        // there is only one.
        pompom = q->mpDescriptor->GetID() == 15 ? q : pompom;
    }
    const std::vector<CParticle*> row = Children(pompom);
    ASSERT_EQ(row.size(), 3u);
    EXPECT_EQ(pompom->mBirthTime, 3.0f);
    for (std::size_t i = 0; i < row.size(); ++i)
    {
        // A length of 4 over 3 children gives a spacing of 2 along x from the pompom's position.
        EXPECT_EQ(row[i]->mPos.x, pompom->mPos.x + 2.0f * static_cast<float>(i));
        EXPECT_EQ(row[i]->mPos.y, pompom->mPos.y);
    }
}

} // namespace
