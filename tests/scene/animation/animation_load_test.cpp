// Reading animation files whole into the caller's heap, and what is left
// when the file is missing or the reader refuses it.
#include "scene/animation/animation_load.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/memory_config.h"
#include "render/textures/main_heap.h"
#include "scene/animation/animation.h"
#include "tests/foundation/file_test_environment.h"
#include "tests/support/threaded_tests.h"

namespace
{

// What the animation reader was handed.
struct sHanded
{
    int mCalls = 0;
    std::vector<unsigned char> mBytes;
    cFxMemoryHeap* mHeapArgument = nullptr;
    cFxMemoryHeap* mMainHeap = nullptr;
    bool mAccept = true;
} gHanded;

// Builds "the animation" in place on its bytes when accepted.
cAnimation* recordingReader(unsigned char* data, unsigned int size, cFxMemoryHeap* heap)
{
    ++gHanded.mCalls;
    gHanded.mBytes.assign(data, data + size);
    gHanded.mHeapArgument = heap;
    gHanded.mMainHeap = gHcMainMemory;
    return gHanded.mAccept ? reinterpret_cast<cAnimation*>(data) : nullptr;
}

class AnimationLoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cFileTestEnvironment::get();
        ASSERT_TRUE(mHeap.init("Animations", 1 << 20));
        gHanded = sHanded();
        cAnimation::mLoadHook = &recordingReader;
        // Bigger than the read buffer, so the file comes in more than one read.
        mFile = cFileTestEnvironment::counting(25000);
        cFileTestEnvironment::get().writeDiscFile("a/walk.ban", mFile);
    }
    void TearDown() override
    {
        cAnimation::mLoadHook = nullptr;
        EXPECT_EQ(mHeap.getUsedBytes(), 0);
        mHeap.shutdown();
    }

    // As its one caller does: the heap becomes the main heap around the load.
    cAnimation* load(const char* folder, const char* name)
    {
        cHcBaseMainHeap redirect(&mHeap, false);
        return Graphics::exAnimation_load(folder, name, &mHeap);
    }

    cFxMemoryHeapPassThru mHeap;
    std::vector<unsigned char> mFile;
};
// The disc stand-in reads on a thread of its own.
ENGINE_TEST_SUITE_STARTS_THREADS(AnimationLoadTest);

// Folder and name are joined as they are and ".ban" appended.
TEST_F(AnimationLoadTest, TheFileIsReadWholeIntoTheHeapThatIsAlsoTheMainHeap)
{
    const struct
    {
        const char* folder;
        const char* name;
    } cases[] = {{"@app:a/", "walk"}, {"@app:a/wa", "lk"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.folder) + c.name);
        cAnimation* animation = load(c.folder, c.name);
        ASSERT_NE(animation, nullptr);
        EXPECT_EQ(gHanded.mBytes, mFile);
        EXPECT_EQ(mHeap.getUsedBytes(), static_cast<int>(mFile.size()));
        EXPECT_EQ(std::memcmp(animation, mFile.data(), mFile.size()), 0);
        EXPECT_EQ(gHanded.mHeapArgument, nullptr);
        EXPECT_EQ(gHanded.mMainHeap, &mHeap);
        // The caller's to free.
        mHeap.free(animation, static_cast<int>(mFile.size()));
    }
}

TEST_F(AnimationLoadTest, AFileTheReaderRefusesGivesNullAndItsBytesBack)
{
    gHanded.mAccept = false;
    EXPECT_EQ(load("@app:a/", "walk"), nullptr);
    EXPECT_EQ(gHanded.mCalls, 1);
    // Without a reader every version is unknown.
    cAnimation::mLoadHook = nullptr;
    EXPECT_EQ(load("@app:a/", "walk"), nullptr);
}

TEST_F(AnimationLoadTest, AMissingFileGivesNullWithNothingAllocated)
{
    const struct
    {
        const char* folder;
        const char* name;
    } cases[] = {{"@app:a/", "run"}, {"@app:b/", "walk"}, {"a/", "walk"}, {"@app:a/", ""}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.folder) + c.name);
        EXPECT_EQ(load(c.folder, c.name), nullptr);
    }
    EXPECT_EQ(gHanded.mCalls, 0);
}

} // namespace
