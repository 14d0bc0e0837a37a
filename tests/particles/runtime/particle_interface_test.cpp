/*
 * Tests the particle interface's start-up, shutdown and per-frame entry points through
 * CTestParticleInterface, which records hook calls, ticks, errors and every allocation it hands
 * out. Init builds particle pages, their records, the list-node pool, two temporary vertex buffers
 * and a dummy texture, either from default settings or from a given SPSInit. Shutdown must give
 * all of it back, so that Init can run again on the same object. Each allocation of Init is also
 * refused in turn to check that a failure part-way through leaves nothing behind. The frame tests
 * cover when Process ticks, how three flags shape Render's hook order, and how the first particle
 * restarts time.
 */
#include "particles/format/particle_set.h"
#include "particles/render/particle_texture.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_list.h"
#include "particles/runtime/particle_manager.h"
#include "tests/particles/particle_test_interface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{

// Walks the manager's free particles through mpManagerNext, so the count should equal pages times
// records per page.
int freeListLength()
{
    int n = 0;
    for (const CParticle* p = PARTICLE_MANAGER.mpFreeList; p != nullptr; p = p->mpManagerNext)
    {
        ++n;
    }
    return n;
}

TEST(ParticleInterface, InitWithoutABlockBuildsTheDefaultPool)
{
    CTestParticleInterface pi;
    ASSERT_TRUE(pi.Init(nullptr));

    // The default pool is 8 pages of 512 records, so 8 * 512 = 4096 free particles, and the
    // list-node pool is sized to match.
    EXPECT_EQ(pi.GetMaxParticlePages(), 8u);
    EXPECT_EQ(pi.GetParticlePageSize(), 512u);
    EXPECT_EQ(CParticlePage::mNumParticlePages, 8u);
    EXPECT_EQ(freeListLength(), 4096);
    EXPECT_EQ(CParticleList::mFreeList.GetCount(), 4096u);
    EXPECT_EQ(std::memcmp(&PARTICLE_MANAGER.mInit, &kDefaultParticleInit, sizeof(SPSInit)), 0);
    ASSERT_NE(CParticleTexture::mDummyTexture, nullptr);
    EXPECT_STREQ(CParticleTexture::mDummyTexture->mName, "***DUMMY***");

    ASSERT_NE(pi.mpTempVertices[0], nullptr);
    ASSERT_NE(pi.mpTempVertices[1], nullptr);
    // Each temporary vertex buffer is the temporary buffer size of 50 times 24 bytes, so 1200
    // bytes, as recorded in the main allocator's block map.
    EXPECT_EQ(pi.mMain.mBlocks.at(pi.mpTempVertices[0]), 50u * 24u);
    EXPECT_EQ(pi.mMain.mBlocks.at(pi.mpTempVertices[1]), 50u * 24u);
    // Pages, their records, the node pool, the two buffers and the dummy
    // batch: nothing else.
    EXPECT_EQ(pi.mMain.Outstanding(), 8u + 8u + 1u + 2u + 1u);
    // Init takes nothing from the dynamic allocator.
    EXPECT_EQ(pi.mDynamic.Outstanding(), 0u);
    // The figure particles/README.md gives for the adapter's heap budget.
    EXPECT_EQ(pi.mMain.OutstandingBytes(), 1444888u);
}

TEST(ParticleInterface, InitTakesTheGivenBlockWhole)
{
    CTestParticleInterface pi;
    // Two pages of three records give 6 free particles and 6 list nodes; the dropout base checks
    // that the manager copies the given block.
    SPSInit init = TestParticleInit(2, 3);
    init.miEmitterDropoutBase = 77;
    ASSERT_TRUE(pi.Init(&init));
    EXPECT_EQ(freeListLength(), 6);
    EXPECT_EQ(CParticleList::mFreeList.GetCount(), 6u);
    EXPECT_EQ(PARTICLE_MANAGER.mInit.miEmitterDropoutBase, 77);
}

TEST(ParticleInterface, ShutdownFreesEverythingAndInitWorksAgain)
{
    CTestParticleInterface pi;
    // The second round shows that Shutdown leaves everything ready for another Init on the same
    // object.
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(pi.Init(nullptr));
        CTestParticleDescriptor& pd = pi.MakeDescriptor();
        CValidatedFoR handle;
        // One particle is added through the interface with a handle, one straight through the
        // manager, so Shutdown has live particles to release and must empty the handle.
        ASSERT_NE(pi.AddParticle(&pd, &handle, SPSBaseVector::ZERO_PSVECTOR, true, false, nullptr), nullptr);
        ASSERT_NE(PARTICLE_MANAGER.AddParticle(&pd, 0, PARTICLE_MANAGER.mpFirst, nullptr), nullptr);
        // Descriptors of the particle set are the library's to delete.
        auto* loaded = new CTestParticleDescriptor;
        ASSERT_NE(loaded, nullptr);
        // The inserted descriptor belongs to the set from here on, so Shutdown must delete it and
        // leave the set empty.
        EXPECT_EQ(PARTICLE_SET.InsertPD(loaded), 0);
        pi.Shutdown();

        EXPECT_EQ(pi.mMain.Outstanding(), 0u) << "round " << round;
        EXPECT_EQ(pi.mDynamic.Outstanding(), 0u) << "round " << round;
        EXPECT_EQ(pi.mMain.miBadFrees + pi.mDynamic.miBadFrees, 0);
        EXPECT_EQ(CParticlePage::mNumParticlePages, 0u);
        EXPECT_EQ(PARTICLE_MANAGER.mpFreeList, nullptr);
        EXPECT_EQ(CParticleList::mFreeList.GetCount(), 0u);
        EXPECT_EQ(CParticleTexture::mDummyTexture, nullptr);
        EXPECT_EQ(pi.mpTempVertices[0], nullptr);
        EXPECT_FALSE(handle.Full());
        EXPECT_EQ(PARTICLE_SET.mpFirstPD, nullptr);
        EXPECT_EQ(PARTICLE_SET.miNumPDs, 0);
    }
}

// Refusing each allocation of Init in turn: Init answers false and nothing is
// left allocated.
TEST(ParticleInterface, ARefusedAllocationFailsInitAndLeaksNothing)
{
    // A first, unrestricted Init counts its allocations: 8 pages, 8 record blocks, 1 node pool, 2
    // buffers and 1 dummy batch make 20.
    int allocations = 0;
    {
        CTestParticleInterface pi;
        ASSERT_TRUE(pi.Init(nullptr));
        allocations = pi.mMain.miGranted;
    }
    ASSERT_EQ(allocations, 20);
    // Each pass sets the allowance one allocation later, so every one of the 20 allocations is
    // refused in some pass and each must unwind cleanly.
    for (int granted = 0; granted < allocations; ++granted)
    {
        CTestParticleInterface pi;
        pi.mMain.mAllowance = granted;
        EXPECT_FALSE(pi.Init(nullptr)) << granted;
        EXPECT_EQ(pi.mMain.Outstanding(), 0u) << granted;
        EXPECT_EQ(pi.mMain.miBadFrees, 0) << granted;
        EXPECT_EQ(CParticlePage::mNumParticlePages, 0u) << granted;
        EXPECT_EQ(PARTICLE_MANAGER.mpFreeList, nullptr) << granted;
        EXPECT_EQ(pi.mpTempVertices[0], nullptr) << granted;
        EXPECT_EQ(pi.mpTempVertices[1], nullptr) << granted;
    }
}

TEST(ParticleInterface, InitRefusesABlockWithoutPagesOrRecords)
{
    // Zero or negative page counts or page sizes are rejected before anything is allocated, as
    // miGranted staying 0 shows.
    const SPSInit blocks[] = {TestParticleInit(0, 512), TestParticleInit(8, 0), TestParticleInit(-1, 512),
                              TestParticleInit(8, -4)};
    for (const SPSInit& init : blocks)
    {
        CTestParticleInterface pi;
        EXPECT_FALSE(pi.Init(&init)) << init.miMaxParticlePages << " x " << init.miParticlePageSize;
        EXPECT_EQ(pi.mMain.miGranted, 0);
    }
}

// Constructing an interface points the static mPI at it, replacing any earlier one.
TEST(ParticleInterface, ASecondInstanceReplacesTheFirst)
{
    CTestParticleInterface first;
    EXPECT_EQ(CParticleInterface::mPI, &first);
    {
        CTestParticleInterface second;
        EXPECT_EQ(CParticleInterface::mPI, &second);
        // The report went to the interface's own ReportError, not the override.
        EXPECT_TRUE(first.mErrors.empty());
        EXPECT_TRUE(second.mErrors.empty());
    }
    // Destroying the current instance clears mPI even though the first instance still exists.
    EXPECT_EQ(CParticleInterface::mPI, nullptr);
}

TEST(ParticleInterface, LibraryDefaults)
{
    CTestParticleInterface pi;
    EXPECT_FALSE(pi.mbSortedRendering);
    EXPECT_TRUE(pi.mbIncreaseFrameOnRender);
    EXPECT_TRUE(pi.mbSortOnRender);
    EXPECT_EQ(pi.GetDefaultPrimitiveVertexSize(), 100u);
    EXPECT_EQ(pi.GetTemporaryVertexBufferSize(), 50u);
    EXPECT_STREQ(pi.GetParticleSetDirectoryRoot(), "ParticleSets\\");
    EXPECT_STREQ(pi.GetMeshDirectoryRoot(), "Meshes\\");
    // An unknown command token gives -1, and HandleCommand answers 0 for this command.
    EXPECT_EQ(pi.CacheCommandToken("boom"), -1);
    EXPECT_EQ(pi.HandleCommand(3, SPSBaseVector::ZERO_PSVECTOR, SPSBaseMatrix::ID_PSMATRIX), 0);
    EXPECT_TRUE(pi.HasBeedInitialised());
    EXPECT_STREQ(kNoShaderString, "[NONE]");
    EXPECT_FALSE(CParticleInterface::mDefaultParticleLODParameters.mbForceLowestLOD);
    EXPECT_EQ(CParticleInterface::mDefaultParticleLODParameters.mParams[2], 300.0f);
    // No particle set has been loaded, so LoadAll fails and GetPD finds nothing.
    EXPECT_FALSE(pi.LoadAll("effects", true));
    EXPECT_EQ(pi.GetPD("effects", "spark"), nullptr);
}

class ParticleFrameEntry : public ::testing::Test
{
protected:
    // One page of 16 records is enough here; the recorded calls are cleared so that each test sees
    // only the hooks its own calls trigger.
    void SetUp() override
    {
        const SPSInit init = TestParticleInit(1, 16);
        ASSERT_TRUE(mPI.Init(&init));
        mPI.mCalls.clear();
    }

    CTestParticleInterface mPI;
};

// A step of 0.0001 only adds to mTime and calls PreCacheData, and Process answers false, while a
// step of 0.00011 runs the stepped Process and advances the frame.
TEST_F(ParticleFrameEntry, AStepOfATenThousandthOnlyMovesTheClock)
{
    const int frame = PARTICLE_MANAGER.miFrameNumber;
    EXPECT_FALSE(mPI.Process(0.0001f, 1.0f));
    EXPECT_EQ(mPI.CountCalls("PreCacheData"), 1);
    EXPECT_EQ(mPI.CountCalls("Process(step, tick)"), 0);
    EXPECT_FLOAT_EQ(mPI.mTime, 0.0001f);
    EXPECT_EQ(PARTICLE_MANAGER.miFrameNumber, frame);

    mPI.Process(0.00011f, 1.0f);
    EXPECT_EQ(mPI.CountCalls("Process(step, tick)"), 1);
    EXPECT_EQ(PARTICLE_MANAGER.miFrameNumber, frame + 1);
}

TEST_F(ParticleFrameEntry, TicksFollowWholeNumbersOfTime)
{
    // With steps of 1.0 every call crosses a whole number. Time then stands at 4.0, so steps of
    // 0.5 reach 4.5, 5.0, 5.5 and 6.0, and only the second and fourth calls tick.
    for (int i = 0; i < 4; ++i)
    {
        mPI.Process(1.0f, 0.016f);
    }
    EXPECT_EQ(mPI.mTicks, (std::vector<bool>{true, true, true, true}));

    mPI.mTicks.clear();
    for (int i = 0; i < 4; ++i)
    {
        mPI.Process(0.5f, 0.016f);
    }
    EXPECT_EQ(mPI.mTicks, (std::vector<bool>{false, true, false, true}));
}

// Time reaches 0.5 before the first particle exists, so the reset that follows is visible.
TEST_F(ParticleFrameEntry, TheFirstParticleRestartsTimeAndTheNextFrameTicksAtZero)
{
    mPI.Process(0.5f, 1.0f);
    ASSERT_FLOAT_EQ(mPI.mTime, 0.5f);
    CTestParticleDescriptor& pd = mPI.MakeDescriptor();
    ASSERT_NE(mPI.AddParticle(&pd, nullptr, SPSBaseVector::ZERO_PSVECTOR, false, false, nullptr), nullptr);
    EXPECT_EQ(mPI.mTime, 0.0f);
    EXPECT_TRUE(mPI.mbTimeReset);

    // A second particle does not restart it again.
    mPI.mTime = 0.25f;
    ASSERT_NE(mPI.AddParticle(&pd, nullptr, SPSBaseVector::ZERO_PSVECTOR, false, false, nullptr), nullptr);
    EXPECT_EQ(mPI.mTime, 0.25f);
    mPI.mTime = 0.0f;

    // The frame after a reset answers true, keeps time at 0, clears the flag and ticks. The
    // earlier false entry in mTicks comes from the Process call at 0.5.
    EXPECT_TRUE(mPI.Process(0.5f, 1.0f));
    EXPECT_EQ(mPI.mTime, 0.0f);
    EXPECT_FALSE(mPI.mbTimeReset);
    EXPECT_EQ(mPI.mTicks, (std::vector<bool>{false, true}));
}

TEST_F(ParticleFrameEntry, RenderCallsItsHooksInOrder)
{
    struct Case
    {
        bool sorted, sortOnRender, increaseFrame;
        std::vector<std::string> calls;
    };
    // sortParticles appears only when both sorted rendering and sort-on-render are set, and
    // increaseFrameNumber comes first only when the frame flag is set.
    const Case cases[] = {
        {false,
         true,
         true,
         {"increaseFrameNumber", "PreCacheData", "prepareRenderMeshes", "completeRenderMeshes",
          "prepareRenderParticles", "completeRenderParticles"}},
        {true,
         true,
         true,
         {"increaseFrameNumber", "PreCacheData", "prepareRenderMeshes", "completeRenderMeshes",
          "prepareRenderParticles", "sortParticles", "completeRenderParticles"}},
        {true,
         false,
         false,
         {"PreCacheData", "prepareRenderMeshes", "completeRenderMeshes", "prepareRenderParticles",
          "completeRenderParticles"}},
    };
    for (const Case& c : cases)
    {
        mPI.mbSortedRendering = c.sorted;
        mPI.mbSortOnRender = c.sortOnRender;
        mPI.mbIncreaseFrameOnRender = c.increaseFrame;
        mPI.mCalls.clear();
        const int frame = PARTICLE_MANAGER.miFrameNumber;
        mPI.Render();
        EXPECT_EQ(mPI.mCalls, c.calls);
        EXPECT_EQ(PARTICLE_MANAGER.miFrameNumber, frame + (c.increaseFrame ? 1 : 0));
    }
}

// DoInterpolation triggers PreCacheData and no other recorded hook.
TEST_F(ParticleFrameEntry, DoInterpolationAsksForThePlatformDataFirst)
{
    mPI.DoInterpolation();
    EXPECT_EQ(mPI.mCalls, std::vector<std::string>{"PreCacheData"});
}

// With no cameras the answer is 0. The cameras lie at squared distances 9 and 4, with w ignored,
// so the closest gives 4 in either order.
TEST(ParticleInterface, ClosestCameraBySquaredDistance)
{
    CTestParticleInterface pi;
    const SPSBaseVector p(1.0f, 1.0f, 1.0f, 0.0f);
    EXPECT_EQ(pi.getSquareDistanceToClosestCamera(p), 0.0f);
    pi.mCameras = {SPSBaseVector(4.0f, 1.0f, 1.0f, 1.0f), SPSBaseVector(1.0f, 1.0f, -1.0f, 1.0f)};
    EXPECT_EQ(pi.getSquareDistanceToClosestCamera(p), 4.0f);
    std::reverse(pi.mCameras.begin(), pi.mCameras.end());
    EXPECT_EQ(pi.getSquareDistanceToClosestCamera(p), 4.0f);
}

} // namespace
