// The particle manager over a test disc (its heap, texture groups and
// definition files, its fixed step) and the particle-manager entity that
// steers it from a level (depth test, cameras, the debug switch).

#include "entities/effects/particle_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entities/camera/camera.h"
#include "entities/effects/particle_emitter.h"
#include "entities/effects/particle_manager_entity.h"
#include "entities/factory.h"
#include "entities/level_context.h"
#include "foundation/memory/heaps/thread_safe_heaps.h"
#include "particles/format/particle_set.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_manager.h"
#include "render/viewports/view_port.h"
#include "services/debug/debug_menu.h"
#include "tests/entities/effects/particle_fixture.h"
#include "tests/game/debug_capture_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using particletest::bytes;
using particletest::ParticleTest;

// Walks the particle set's namespace list from its first entry through each mpNext link and
// returns how many there are, zero when the list is empty; the tests use it to see whether loading
// a file again added a namespace.
int namespaceCount()
{
    int count = 0;
    for (CParticleNamespace* ns = PARTICLE_SET.mpFirstNamespace; ns != nullptr; ns = ns->mpNext)
        ++count;
    return count;
}

ENGINE_TEST_SUITE_STARTS_THREADS(ParticleManagerTest);
using ParticleManagerTest = ParticleTest;

TEST_F(ParticleManagerTest, BuildsItsSystemOnAThreadSafeHeapAndLoadsGroupsAndFiles)
{
    // Taken before the manager exists, so the growth checked below can only come from the
    // manager's construction loading the texture group into this heap.
    const int groupBytes = Mem::quembra->getUsedBytes();
    Effects::cParticleMngr_quembra& manager = makeManager();
    Effects::cDumaroQuembra* system = manager.getEffectSystem();
    ASSERT_NE(system, nullptr);
    // The new system becomes the library's global interface; after the manager is destroyed
    // further down, that global goes back to null.
    EXPECT_EQ(CParticleInterface::mPI, system);

    cFxMemoryHeapBinned* heap = system->GetDynamicHeap();
    EXPECT_STREQ(heap->getName(), "QuembraMemory");
    EXPECT_NE(dynamic_cast<cFxMemoryHeapBinnedThreadSafe*>(heap), nullptr);
    // Used and free bytes together must equal kHeapSize, so the whole heap given to the system is
    // accounted for.
    EXPECT_EQ(heap->getUsedBytes() + heap->getFreeBytes(), Effects::cParticleMngr_quembra::kHeapSize);

    EXPECT_STREQ(system->GetParticleSetDirectoryRoot(), "fx/sets/");
    EXPECT_STREQ(system->GetMeshDirectoryRoot(), "@app:fx/meshes/");
    EXPECT_FALSE(system->mbSortedRendering);
    // The group went into the particle heap, and its textures are found.
    EXPECT_GT(Mem::quembra->getUsedBytes(), groupBytes);
    // These names come from the sample disc's texture group that SetUp writes; each is looked up
    // by name after loading.
    for (const char* texture : {"spark", "puff", "atlas"})
        EXPECT_NE(cHcTexture::find(cFxName<char>(texture)), nullptr) << texture;
    EXPECT_TRUE(manager.hasDefinitionFile("fx"));
    // The file names its emitter "Burst", so finding "BURST" means the descriptor look-up does not
    // depend on case.
    EXPECT_NE(system->GetPD("fx", "BURST"), nullptr);
    EXPECT_EQ(Entity::cLuaParticleEmitter::getParticleMngr(), &manager);

    // Destroying the manager in the middle of the test; TearDown's own reset then has nothing left
    // to do.
    mManager.reset();
    EXPECT_EQ(CParticleInterface::mPI, nullptr);
    EXPECT_EQ(Entity::cLuaParticleEmitter::getParticleMngr(), nullptr);
}

TEST_F(ParticleManagerTest, MissingSettingsGiveEmptyRootsAndEntriesWithoutAFilenameAreSkipped)
{
    // No quembraSettings table, texture entries that are a table without a filename and a bare
    // number, and a named file entry whose filename is a number: none of these may load anything.
    writeSettings("textureMap = { { name = \"x\" }, 7 }\nparFiles = { named = { filename = 3 } }\n");
    Effects::cParticleMngr_quembra& manager = makeManager();
    EXPECT_STREQ(manager.getEffectSystem()->GetParticleSetDirectoryRoot(), "");
    EXPECT_STREQ(manager.getEffectSystem()->GetMeshDirectoryRoot(), "");
    EXPECT_EQ(manager.getDefinitionFileCount(), 0);
    EXPECT_EQ(cHcTexture::find(cFxName<char>("spark")), nullptr);
}

TEST_F(ParticleManagerTest, AFileListedTwiceLoadsOnceAndNamesDifferingInCaseCountTwice)
{
    // Positional and named entries alike; the disc's look-up ignores case,
    // so "FX" opens the same file under a namespace of its own.
    writeSettings("quembraSettings = { particleSetDirectoryRoot = \"fx/sets/\" }\n"
                  "parFiles = { { filename = \"fx\" }, again = { filename = \"fx\" }, { filename = \"FX\" } }\n");
    Effects::cParticleMngr_quembra& manager = makeManager();
    // The named "again" entry repeats "fx" exactly and is dropped; "FX" differs only in case and
    // takes the second slot.
    EXPECT_EQ(manager.getDefinitionFileCount(), 2);
    EXPECT_EQ(namespaceCount(), 2);
    EXPECT_TRUE(manager.hasDefinitionFile("FX"));
    // The manager's own name check is exact: "Fx" matches neither "fx" nor "FX".
    EXPECT_FALSE(manager.hasDefinitionFile("Fx"));
    EXPECT_NE(manager.getEffectSystem()->GetPD("FX", "Burst"), nullptr);
    // A repeated load after construction is ignored too, so no third namespace appears.
    manager.loadDefinitionFile("fx");
    EXPECT_EQ(namespaceCount(), 2);
}

TEST_F(ParticleManagerTest, ATwentyFirstDistinctFileIsRefusedWithAMessage)
{
    // An empty settings script leaves the manager with no files, so every slot below comes from
    // the loop.
    writeSettings("");
    Effects::cParticleMngr_quembra& manager = makeManager();
    // None of the files "absent0" to "absent19" exists on the disc, yet the count reaches 20, so a
    // name takes a slot even when its load finds nothing.
    for (int i = 0; i < Effects::cParticleMngr_quembra::kMaxDefinitionFiles; ++i)
        manager.loadDefinitionFile(cFxString<char>::format("absent%d", i));
    EXPECT_EQ(manager.getDefinitionFileCount(), 20);
    std::string report;
    {
        // The capture lives only in this block; its last message is copied out before the block
        // ends.
        cDebugCapture capture;
        manager.loadDefinitionFile("absent20");
        report = capture.last();
    }
    EXPECT_EQ(manager.getDefinitionFileCount(), 20);
    EXPECT_FALSE(manager.hasDefinitionFile("absent20"));
    // The message adds ".par" to the requested name and gives the limit.
    EXPECT_NE(report.find("\"absent20.par\" not loaded: the particle manager holds 20 files"), std::string::npos)
        << report;
}

TEST_F(ParticleManagerTest, UpdateAdvancesByOneFixedStepOnlyForAPositiveTimeStep)
{
    Effects::cParticleMngr_quembra& manager = makeManager();
    // libraryTime reads the library's own clock, which counts fixed steps.
    const float start = libraryTime();
    // A zero or negative step must leave the clock untouched.
    for (float step : {0.0f, -0.5f})
    {
        manager.update(step);
        EXPECT_EQ(libraryTime(), start) << step;
    }
    // A step of 0.016 moves the clock by exactly 1, and a step of 0.5 moves it by only one more,
    // so a long frame does not run extra steps.
    manager.update(0.016f);
    EXPECT_EQ(libraryTime(), start + 1.0f);
    manager.update(0.5f);
    EXPECT_EQ(libraryTime(), start + 2.0f);
}

TEST_F(ParticleManagerTest, AnotherLevelSteeringTakesTheSystemOverAndTheEffectsLeftGo)
{
    Effects::cParticleMngr_quembra& manager = makeManager();
    // The four levels differ only by their addresses.
    particletest::sBareLevel lobby, round, host, arena;
    // The frames from the one in which the lobby starts an effect (after
    // the levels steering before it there): the levels that steer in each (a
    // null entry forgets the lobby, as its level ends); whether the lobby's
    // effect is still there after them.
    const struct
    {
        const char* what;
        std::vector<Entity::iLevelContext*> before;
        std::vector<std::vector<Entity::iLevelContext*>> frames;
        bool kept;
    } cases[] = {
        {"the lobby goes on", {}, {{&lobby}, {&lobby}}, true},
        {"the round comes next", {}, {{&lobby}, {&round}}, false},
        {"a level drawing no particles in between", {}, {{&lobby}, {}, {}, {&lobby}}, true},
        {"a host layer steering beside the lobby", {&host}, {{&host, &lobby}, {&lobby, &host}, {&host}}, true},
        {"the round takes the lobby's place beside the host", {&host}, {{&host, &lobby}, {&host, &round}}, false},
        {"the lobby ends, a level at its address comes next", {}, {{&lobby}, {nullptr}, {&lobby}}, false},
        {"another level comes next", {}, {{&lobby}, {&arena}}, false},
    };
    // Each case lets its "before" levels steer a frame alone, then starts the lobby's effect in a
    // frame where the same levels steer first, then plays its frames. For example, "the round
    // comes next": the lobby steers a frame and the effect stays, then the round steers alone and
    // the effect goes.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (Entity::iLevelContext* level : c.before)
            manager.steer(level);
        manager.endSteeringFrame();
        // The handle receives the emitter's key particle, which is null once the effect is gone.
        CValidatedFoR handle;
        cFxVector4 position(0.0f, 1.0f, 0.0f, 1.0f);
        cFxVector4 direction(1.0f, 0.0f, 0.0f, 1.0f);
        for (Entity::iLevelContext* level : c.before)
            manager.steer(level);
        manager.steer(&lobby);
        ASSERT_NE(manager.createParticleEmitter("fx", "Burst", handle, position, direction), nullptr);
        manager.endSteeringFrame();
        for (const auto& frame : c.frames)
        {
            for (Entity::iLevelContext* level : frame)
            {
                // A null entry means the lobby's level ends; in the "lobby ends" case, a later
                // steer from the same address then counts as a new level, and the effect goes.
                if (level == nullptr)
                    manager.forgetLevel(&lobby);
                else
                    manager.steer(level);
            }
            manager.endSteeringFrame();
        }
        EXPECT_EQ(handle.GetKeyParticle() != nullptr, c.kept);
        // The count of live particles must agree with the handle about whether the effect
        // survived.
        EXPECT_EQ(PARTICLE_MANAGER.CountParticles(-1) > 0, c.kept);
        // The next case starts from the lobby steering alone, with nothing.
        manager.forgetLevel(&lobby);
        manager.steer(&lobby);
        manager.endSteeringFrame();
    }
}

// A level of two lists: "g_effects" with the particle-manager entity and
// "g_cameras" with two cameras.
class ParticleManagerEntityTest : public ParticleTest, public Entity::iLevelContext
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the heaps, disc files and settings exist before the
        // script and the manager are made.
        ParticleTest::SetUp();
        // Points the main view port at mView, so the camera the entity applies can be read from
        // mView's matrix; TearDown restores the saved one.
        mSavedView = gHcMainViewPort;
        gHcMainViewPort = &mView;
        entitytest::run(mScript, "g_effects = { particles = {} }\n"
                                 "g_cameras = { near = {}, far = {} }\n");
        mNear = Entity::iEntity::create<Entity::cCamera>(nullptr, mCameras,
                                                         cFxString<char16_t>(u"g_cameras/near"), mScript);
        mFar = Entity::iEntity::create<Entity::cCamera>(nullptr, mCameras,
                                                        cFxString<char16_t>(u"g_cameras/far"), mScript);
        // The two cameras sit at distinct positions, so a position read back shows which camera
        // was used.
        mNear->getCompCamera().setPosition(cFxVector4(1.0f, 2.0f, 3.0f, 1.0f));
        mFar->getCompCamera().setPosition(cFxVector4(-5.0f, 6.0f, -7.0f, 1.0f));
        // The factory data carries the manager and this fixture as the level; createFromLua is
        // given both.
        mData.mParticleMngr = &makeManager();
        mData.mLevel = this;
        mEntity = static_cast<Entity::cParticleMngr_Lua*>(
            Entity::cParticleMngr_Lua::createFromLua(mEffects, mScript, "g_effects/particles", &mData));
        ASSERT_NE(mEntity, nullptr);
    }

    void TearDown() override
    {
        // The entities of both lists are destroyed before the view port and the debug switch are
        // restored and the base tears down.
        for (Entity::iEntityOwner* list : {&mEffects, &mCameras})
        {
            Entity::cIterator it(*list);
            while (it.next())
                (*it)->destroy();
        }
        *Debug::getIsParticleRenderEnabled() = true;
        gHcMainViewPort = mSavedView;
        ParticleTest::TearDown();
    }

    void SetLightingMngrEnt(Entity::cLightingInfo*) override {}
    Entity::cLightingInfo* getLightingMngrEnt() const override { return nullptr; }
    int getNumOfEntityLists() const override { return 2; }
    // Index 0 is the effects list and 1 the cameras list; any other index gives null.
    Entity::iEntityOwner* getEntityOwner(int i) const override
    {
        return i == 0 ? &mEffects : (i == 1 ? &mCameras : nullptr);
    }

    void frame()
    {
        // A step of 0.016 is one fixed step of the library clock, as the update test shows.
        mEntity->update(0.0f, 0.016f);
        mEntity->render();
    }

    Effects::cDumaroQuembra& system() const { return *mData.mParticleMngr->getEffectSystem(); }

    Entity::cEntityMngr mLists;
    Script::cScript mScript{"particle manager entity test"};
    // These are mutable because getEntityOwner is const but hands out non-const pointers.
    mutable Entity::iEntityOwner mEffects{mLists, 4, "g_effects"};
    mutable Entity::iEntityOwner mCameras{mLists, 4, "g_cameras"};
    cHcViewPort mView{640, 448, 0, 0, cHcRenderableSurfaceHandle::getBackBuffer(), 1.0f};
    cHcViewPort* mSavedView = nullptr;
    Entity::sFactoryData mData;
    Entity::cCamera* mNear = nullptr;
    Entity::cCamera* mFar = nullptr;
    Entity::cParticleMngr_Lua* mEntity = nullptr;
};

ENGINE_TEST_SUITE_STARTS_THREADS(ParticleManagerEntityTest);

TEST_F(ParticleManagerEntityTest, UseZBufferFalseDrawsOverTheSceneAndAbsentNextFrameTestsDepthAgain)
{
    entitytest::run(mScript, "g_effects.particles.useZBuffer = false");
    frame();
    EXPECT_EQ(system().GetZTestType(), HC_ZTEST_ALWAYS);
    EXPECT_EQ(static_cast<int>(system().GetZTestType()), 7);
    // Setting the key to nil removes it, and the next frame returns to depth testing; an absent
    // cameraToUse, by contrast, keeps its last value below.
    entitytest::run(mScript, "g_effects.particles.useZBuffer = nil");
    frame();
    EXPECT_EQ(static_cast<int>(system().GetZTestType()), 3);
}

TEST_F(ParticleManagerEntityTest, DrawsThroughTheCameraToUseThenAppliesTheNormalCamera)
{
    entitytest::run(mScript, "g_effects.particles.cameraToUse = 'near'\n"
                             "g_effects.particles.normalCamera = 'far'");
    frame();
    EXPECT_EQ(mEntity->getCameraToUse(), "near");
    // The particles faced the near camera; the view port ends on the far one.
    const SPSBaseVector& faced = system().GetCurrentCameraPos();
    EXPECT_EQ(faced.x, 1.0f);
    EXPECT_EQ(faced.y, 2.0f);
    EXPECT_EQ(faced.z, 3.0f);
    // Row 3 of the view port's camera matrix holds the far camera's position with w of 1.
    entitytest::expectRow(mView.mCameraMatrix, 3, -5.0f, 6.0f, -7.0f, 1.0f);

    // An absent key keeps the last value; a camera the list lacks is skipped.
    entitytest::run(mScript, "g_effects.particles.cameraToUse = nil\n"
                             "g_effects.particles.normalCamera = 'missing'");
    frame();
    EXPECT_EQ(mEntity->getCameraToUse(), "near");
    // The missing normal camera is skipped, so the view port keeps the near camera that was just
    // used for drawing.
    entitytest::expectRow(mView.mCameraMatrix, 3, 1.0f, 2.0f, 3.0f, 1.0f);
}

TEST_F(ParticleManagerEntityTest, WithTheDebugSwitchOffParticlesAdvanceButNothingIsDrawn)
{
    *Debug::getIsParticleRenderEnabled() = false;
    entitytest::run(mScript, "g_effects.particles.cameraToUse = 'near'");
    const float start = libraryTime();
    frame();
    // With the switch off, the update still advances the clock by one fixed step.
    EXPECT_EQ(libraryTime(), start + 1.0f);
    // No camera was applied and the system was not handed one.
    EXPECT_EQ(system().GetCurrentCameraPos().x, 0.0f);
    // An all-zero position with w of 1 in row 3 means no camera has been applied to the view port.
    entitytest::expectRow(mView.mCameraMatrix, 3, 0.0f, 0.0f, 0.0f, 1.0f);

    *Debug::getIsParticleRenderEnabled() = true;
    frame();
    // With the switch back on, the next frame hands the system the near camera again.
    EXPECT_EQ(system().GetCurrentCameraPos().x, 1.0f);
}

TEST_F(ParticleManagerEntityTest, WithoutALevelsParticleManagerNothingIsMade)
{
    entitytest::run(mScript, "g_effects.other = {}");
    Entity::sFactoryData none;
    // Both no factory data and a default one without a manager must make no entity.
    for (Entity::sFactoryData* data : {static_cast<Entity::sFactoryData*>(nullptr), &none})
        EXPECT_EQ(Entity::cParticleMngr_Lua::createFromLua(mEffects, mScript, "g_effects/other", data), nullptr);
}

} // namespace
