// The shader registry and what a group load registers.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/memory/compacting/compacting_memory.h"
#include "foundation/singleton.h"
#include "tests/foundation/file_test_environment.h"
#include "tests/game/debug_capture_test_support.h"
#include "tests/render/shaders/shader_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using shadertest::cTrackedShader;
using shadertest::ShaderHeapTest;

using ShaderRegistryTest = ShaderHeapTest;

// The numbers given to platform() come back through tagOf, so a tag of 2 identifies the Wii
// technique.
TEST_F(ShaderRegistryTest, TheWiiSetOfAShaderRegistersUnderItsLowerCasedName)
{
    auto* group = new cHcShaderGroup;
    group->insertShader(shaderSet("Water", {platform("PC", {1}), platform("Wii", {2})}));
    // The PC shader's pointer is taken before registerAndFree so its destruction can be checked
    // afterwards.
    cTrackedShader* pcShader =
        static_cast<cTrackedShader*>(group->getShader(0)->getItem(0)->getItem(0)->getShader());
    registerAndFree(group);

    ASSERT_EQ(cHcShader::getRegisteredCount(), 1);
    // Lookups ignore case; the stored name is lower-case, and postLoad ran once however often the
    // shader is found.
    for (const char* name : {"water", "WATER", "Water"})
    {
        SCOPED_TRACE(name);
        cHcShader* found = cHcShader::find(cFxName<char>(name));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(tagOf(found), 2);
        EXPECT_EQ(found->getName(), "water");
        EXPECT_EQ(static_cast<cTrackedShader*>(found)->mPostLoads, 1);
        EXPECT_TRUE(cHcShader::isShaderInRegistry(found));
    }
    // The other platform's set went with its technique and shader.
    EXPECT_FALSE(isAlive(pcShader));
    EXPECT_EQ(cTrackedShader::alive().size(), 1u);
    // Nothing of the freed group stays in the dynamic heap.
    EXPECT_EQ(mDynamicHeap.getUsedBytes(), 0);
}

TEST_F(ShaderRegistryTest, OfThreeTechniquesTheFirstIsRegisteredAndTheOthersDestroyed)
{
    auto* group = new cHcShaderGroup;
    group->insertShader(shaderSet("Glass", {platform("Wii", {1, 2, 3})}));
    registerAndFree(group);

    cHcShader* found = cHcShader::find(cFxName<char>("glass"));
    ASSERT_NE(found, nullptr);
    // The first technique, tag 1, is the one registered.
    EXPECT_EQ(tagOf(found), 1);
    EXPECT_EQ(cTrackedShader::alive().size(), 1u);
}

TEST_F(ShaderRegistryTest, NamesDifferingOnlyInCaseRegisterTheFirstInFileOrder)
{
    auto* group = new cHcShaderGroup;
    group->insertShader(shaderSet("Skin", {platform("Wii", {1})}));
    group->insertShader(shaderSet("SKIN", {platform("Wii", {2})}));
    group->insertShader(shaderSet("skin", {platform("Wii", {3})}));
    registerAndFree(group);

    // Of Skin, SKIN and skin, only the first inserted registers, and a mixed-case lookup finds it.
    EXPECT_EQ(cHcShader::getRegisteredCount(), 1);
    cHcShader* found = cHcShader::find(cFxName<char>("sKiN"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(tagOf(found), 1);
    EXPECT_EQ(static_cast<cTrackedShader*>(found)->mPostLoads, 1);
    // The refused shaders were not kept in the shader heap.
    EXPECT_EQ(cTrackedShader::alive().size(), 1u);
}

TEST_F(ShaderRegistryTest, OnlyThePlatformWiiSpelledExactlyMatches)
{
    // Lower case, upper case, a trailing space and an empty name all fail to match; each round
    // builds a fresh group.
    for (const char* platformName : {"wii", "WII", "Wii ", ""})
    {
        SCOPED_TRACE(platformName);
        auto* group = new cHcShaderGroup;
        group->insertShader(shaderSet("Lava", {platform(platformName, {1})}));
        registerAndFree(group);
        EXPECT_EQ(cHcShader::find(cFxName<char>("lava")), nullptr);
        EXPECT_EQ(cHcShader::getRegisteredCount(), 0);
        // With no match, the set's technique and shader are destroyed too.
        EXPECT_TRUE(cTrackedShader::alive().empty());
    }
}

TEST_F(ShaderRegistryTest, AfterRemoveAllNothingIsFoundAndTheShaderHeapIsEmpty)
{
    auto* group = new cHcShaderGroup;
    group->insertShader(shaderSet("A", {platform("Wii", {1})}));
    group->insertShader(shaderSet("B", {platform("Wii", {2})}));
    registerAndFree(group);
    cHcShader* a = cHcShader::find(cFxName<char>("a"));
    cHcShader* b = cHcShader::find(cFxName<char>("b"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Registered shaders occupy the shader heap.
    EXPECT_GT(mShaderHeap.getUsedBytes(), 0);

    cHcShader::removeAll();
    // After removeAll, a and b are only passed as values, to check the registry no longer lists
    // them.
    EXPECT_EQ(cHcShader::find(cFxName<char>("a")), nullptr);
    EXPECT_EQ(cHcShader::find(cFxName<char>("b")), nullptr);
    EXPECT_FALSE(cHcShader::isShaderInRegistry(a));
    EXPECT_FALSE(cHcShader::isShaderInRegistry(b));
    EXPECT_EQ(cHcShader::getRegisteredCount(), 0);
    EXPECT_TRUE(cTrackedShader::alive().empty());
    // removeAll also destroys the shaders and returns the shader heap to zero.
    EXPECT_EQ(mShaderHeap.getUsedBytes(), 0);
}

TEST_F(ShaderRegistryTest, AShaderNotInTheRegistryIsNotReportedAsIn)
{
    // shader(7) makes a shader that is never registered; null is likewise reported as not in the
    // registry.
    cTrackedShader* loose = shader(7);
    EXPECT_FALSE(cHcShader::isShaderInRegistry(loose));
    EXPECT_FALSE(cHcShader::isShaderInRegistry(nullptr));
    // The delete runs inside a shader-heap scope on mShaderHeap with its second argument false,
    // where the worker test passes true.
    cHcShaderHeapScope scope(&mShaderHeap, false);
    delete loose;
}

TEST_F(ShaderRegistryTest, TheRegistryRefusesShadersBeyondItsCapacityWithAMessage)
{
    std::vector<cTrackedShader*> shaders;
    // Fills the registry to mMaxShaders, 512 by the message below, with names s0 to s511.
    for (int i = 0; i < cHcShader::mMaxShaders; ++i)
    {
        shaders.push_back(shader(i));
        ASSERT_TRUE(
            cHcShader::registerShader(shaders.back(), cFxName<char>(cFxString<char>::format("s%d", i))));
    }
    cTrackedShader* extra = shader(1000);
    {
        cDebugCapture capture;
        // registerShader returns false, the message gives the refused name lower-cased, and
        // postLoad is not run.
        EXPECT_FALSE(cHcShader::registerShader(extra, cFxName<char>("Extra")));
        EXPECT_PRED2(shadertest::startsWith, capture.last(),
                     std::string("ERROR: Shader registry holds at most 512 shaders: \"extra\" is not "
                                 "registered"));
    }
    EXPECT_EQ(cHcShader::find(cFxName<char>("extra")), nullptr);
    EXPECT_EQ(extra->mPostLoads, 0);
    EXPECT_EQ(cHcShader::getRegisteredCount(), 512);
    // A case-insensitive lookup of S511 still finds the last shader registered.
    EXPECT_EQ(cHcShader::find(cFxName<char>("S511")), shaders.back());
    cHcShaderHeapScope scope(&mShaderHeap, false);
    delete extra;
}

// Each list of the file's classes refuses elements beyond its capacity, and
// a refused element stays out of the list.
TEST_F(ShaderRegistryTest, FullListsRefuseFurtherElementsWithAMessage)
{
    // Each list gets its own fresh owner; the lambdas insert into it and read its count.
    auto* group = new cHcShaderGroup;
    auto* set = new cHcMultiPlatformShaderSet;
    auto* platformSet = new cHcPlatformTechniqueSet;
    auto* technique = new cHcShaderTechnique;
    // 65 ints give distinct pointers for the 64 semantic or constant sets plus one refused.
    static int dummy[65];
    const struct
    {
        const char* list;
        int capacity;
        std::function<bool(int)> insert;
        std::function<int()> count;
    } lists[] = {
        {"cHcShaderGroup::Shader", 512,
         [&](int) { return group->insertShader(new cHcMultiPlatformShaderSet); },
         [&] { return group->getShaderCount(); }},
        {"cHcShaderGroup::SemanticSet", 64, [&](int i) { return group->insertSemanticSet(&dummy[i]); },
         [&] { return group->getSemanticSetCount(); }},
        {"cHcShaderGroup::ConstantSet", 64, [&](int i) { return group->insertConstantSet(&dummy[i]); },
         [&] { return group->getConstantSetCount(); }},
        {"cHcMultiPlatformShaderSet::Item", 8,
         [&](int) { return set->insertItem(new cHcPlatformTechniqueSet); },
         [&] { return set->getItemCount(); }},
        {"cHcPlatformTechniqueSet::Item", 8,
         [&](int) { return platformSet->insertItem(new cHcShaderTechnique); },
         [&] { return platformSet->getItemCount(); }},
        {"cHcShaderTechnique::Requirement", 16,
         [&](int) { return technique->insertRequirement(new cHcTechniqueRequirement); },
         [&] { return technique->getRequirementCount(); }},
    };
    for (const auto& list : lists)
    {
        SCOPED_TRACE(list.list);
        // Filling each list to capacity must succeed before the extra insert is tried.
        for (int i = 0; i < list.capacity; ++i)
            ASSERT_TRUE(list.insert(i));
        cDebugCapture capture;
        EXPECT_FALSE(list.insert(list.capacity));
        EXPECT_EQ(list.count(), list.capacity);
        // Elements count from 1, so the refused one is capacity + 1, for example element 9 for the
        // 8-element lists.
        EXPECT_PRED2(shadertest::startsWith, capture.last(),
                     std::string("ERROR: " + std::string(list.list) + " holds at most " +
                                 std::to_string(list.capacity) + " elements: element " +
                                 std::to_string(list.capacity + 1) + " refused"));
    }
    // The last accepted semantic set is dummy[63]; the refused dummy[64] was not stored.
    EXPECT_EQ(group->getSemanticSet(63), &dummy[63]);
    // Refused and accepted elements alike are temporaries, freed at the end
    // of the load.
    cHcTemporary::deleteAll();
    EXPECT_EQ(mDynamicHeap.getUsedBytes(), 0);
}

TEST_F(ShaderRegistryTest, FragmentsAndPipelinesAreAcceptedAndNotKept)
{
    auto* group = new cHcShaderGroup;
    int element = 0;
    // insertFragment and insertPipeline report success but store nothing, so both counts stay 0
    // and index 0 yields null.
    EXPECT_TRUE(group->insertFragment(&element));
    EXPECT_TRUE(group->insertPipeline(&element));
    EXPECT_EQ(group->getFragmentCount(), 0);
    EXPECT_EQ(group->getPipelineCount(), 0);
    EXPECT_EQ(group->getFragment(0), nullptr);
    EXPECT_EQ(group->getPipeline(0), nullptr);
}

TEST(ShaderGroupPathTest, TheGroupPathJoinsDirectoryAndNameWithOneSeparator)
{
    // The path is @app: plus the directory, a slash unless the directory already ends in one or is
    // empty or null, the name and .shaders; "data/" gives @app:data/Missing.shaders.
    const struct
    {
        const char* directory;
        const char* group;
        const char* path;
    } cases[] = {
        {"Data/shaders", "StandardWii", "@app:Data/shaders/StandardWii.shaders"},
        {"data/", "Missing", "@app:data/Missing.shaders"},
        {"", "Missing", "@app:Missing.shaders"},
        {nullptr, "Missing", "@app:Missing.shaders"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(cHcShader::makeGroupPath(c.directory, c.group), c.path);
    }
}

// A group file that does not open loads nothing and reports nothing itself;
// the file layer tells its error callback.
class ShaderGroupFileTest : public ShaderHeapTest
{
protected:
    void SetUp() override
    {
        cFileTestEnvironment::get();
        ShaderHeapTest::SetUp();
        // File errors go to mCallback while the fixture lives.
        cFxFile::setErrorInterface(&mCallback);
    }
    void TearDown() override
    {
        // Cleared before the base teardown so no interface still points at mCallback once the
        // fixture is destroyed.
        cFxFile::setErrorInterface(nullptr);
        ShaderHeapTest::TearDown();
    }
    cRecordingErrorCallback mCallback;
};

ENGINE_TEST_SUITE_STARTS_THREADS(ShaderGroupFileTest);
TEST_F(ShaderGroupFileTest, AMissingGroupFileChangesNothing)
{
    auto* group = new cHcShaderGroup;
    group->insertShader(shaderSet("Water", {platform("Wii", {1})}));
    registerAndFree(group);
    cHcShader* water = cHcShader::find(cFxName<char>("water"));
    const int shaderBytes = mShaderHeap.getUsedBytes();

    cDebugCapture capture;
    // A missing file logs that it cannot be opened, and the file layer reports exactly one open
    // failure.
    cHcShader::loadGroup("data", "MissingShaders");
    EXPECT_NE(
        std::string(capture.last()).find("Shader group @app:data/MissingShaders.shaders cannot be opened"),
        std::string::npos)
        << capture.last();
    EXPECT_EQ(mCallback.mTypes, std::vector<int>{cFxFile::cErrorCallbackInterface::kOpenFailed});
    EXPECT_EQ(cHcShader::getRegisteredCount(), 1);
    EXPECT_EQ(cHcShader::find(cFxName<char>("water")), water);
    // The registry, its water shader and the shader heap usage are left as they were.
    EXPECT_EQ(mShaderHeap.getUsedBytes(), shaderBytes);
}

TEST_F(ShaderGroupFileTest, LoadingBeforeTheRegistryIsInitialisedIsRefusedWithAMessage)
{
    // With the registry shut down, loadGroup refuses before opening anything, so the callback
    // records no error.
    cHcShader::shutdownRegistry();
    cDebugCapture capture;
    cHcShader::loadGroup("data", "MissingShaders");
    EXPECT_PRED2(shadertest::startsWith, capture.last(),
                 std::string("ERROR: Shader group @app:data/MissingShaders.shaders: the "
                             "shader registry is not initialised"));
    EXPECT_TRUE(mCallback.mTypes.empty());
    // initRegistry restores the registry before the test ends.
    cHcShader::initRegistry();
}

// A group registered on a worker thread, as a load there runs it (shader heap
// redirected in thread-safe mode), while the main thread looks shaders up and
// then removes them: the registry's lock keeps the table whole (run under the
// thread sanitizer).
ENGINE_TEST_STARTS_THREADS(ShaderRegistryTest, LookUpsRunSafelyWhileAWorkerRegistersAGroup);
TEST_F(ShaderRegistryTest, LookUpsRunSafelyWhileAWorkerRegistersAGroup)
{
    // As the application's start-up does before loads run on the worker.
    tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt()->setThreadSafety(true);
    // String handling is put in thread-safe mode alongside the memory manager.
    cFxString<char>::setThreadSafety(true);
    constexpr int kShaders = 64;
    auto* group = new cHcShaderGroup;
    for (int i = 0; i < kShaders; ++i)
    {
        const std::string name = "Shader" + std::to_string(i);
        group->insertShader(shaderSet(name.c_str(), {platform("Wii", {i})}));
    }
    std::atomic<bool> done{false};
    // The worker registers under a thread-safe shader-heap scope, frees the temporaries, then sets
    // done.
    std::thread worker(
        [&]
        {
            cHcShaderHeapScope scope(&mShaderHeap, true);
            group->registerShaders();
            cHcTemporary::deleteAll();
            done = true;
        });
    // Until done, the main thread looks up every seventh name in upper case; a shader found must
    // carry its own tag, and one not yet registered may be missing.
    while (!done)
    {
        for (int i = 0; i < kShaders; i += 7)
        {
            const std::string name = "SHADER" + std::to_string(i);
            cHcShader* found = cHcShader::find(cFxName<char>(name.c_str()));
            if (found != nullptr)
            {
                EXPECT_EQ(tagOf(found), i);
            }
        }
    }
    worker.join();
    // After join, all 64 shaders are registered under their lower-cased names with matching tags.
    for (int i = 0; i < kShaders; ++i)
    {
        const std::string name = "shader" + std::to_string(i);
        cHcShader* found = cHcShader::find(cFxName<char>(name.c_str()));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(tagOf(found), i);
    }
    // removeAll runs with the registry's thread-safe flag on, turned off again afterwards so later
    // tests start in the default mode.
    cHcShader::mIsThreadSafe = true;
    cHcShader::removeAll();
    cHcShader::mIsThreadSafe = false;
    EXPECT_EQ(cHcShader::getRegisteredCount(), 0);
    // The shader heap is empty again after removal.
    EXPECT_EQ(mShaderHeap.getUsedBytes(), 0);
}

} // namespace
