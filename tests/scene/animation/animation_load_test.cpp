// Reading animation files whole into the caller's heap, and what is left
// when the file is missing or the reader refuses it.
#include "scene/animation/animation_load.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/maths/vector4.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/memory_config.h"
#include "render/textures/main_heap.h"
#include "scene/animation/animation.h"
#include "tests/foundation/file_test_environment.h"
#include "tests/scene/animation/ban_image_builder.h"
#include "tests/support/threaded_tests.h"

namespace
{

// A 0.6 clip of one bone with enough keys that the file is bigger than the
// read buffer, so it comes in more than one read.
std::vector<unsigned char> bigClip()
{
    bantest::sImage description;
    description.name = "walk";
    bantest::sBone bone = bantest::stillBone("root", 0.6f);
    for (uint32_t i = 1; i < 6000; ++i)
        bone.translations.push_back(bantest::packTranslation(i % 2048, 0, 0));
    description.bones = {bone};
    return bantest::build(description);
}

class AnimationLoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cFileTestEnvironment::get();
        ASSERT_TRUE(mHeap.init("Animations", 1 << 20));
        mFile = bigClip();
        cFileTestEnvironment::get().writeDiscFile("a/walk.ban", mFile);
    }
    void TearDown() override
    {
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
        EXPECT_STREQ(animation->getName(), "walk");
        cFxVector4 last;
        animation->getBoneLastFrameTranslation(0, &last);
        EXPECT_EQ(last.x, static_cast<float>(5999 % 2048));
        // The image and the object, both in the heap.
        EXPECT_GT(mHeap.getUsedBytes(), static_cast<int>(mFile.size()));
        cAnimation::unload(animation);
    }
}

// The clip belongs to the heap it was read into even when another heap is
// the main heap: unloading gives everything back there.
TEST_F(AnimationLoadTest, TheClipBelongsToTheGivenHeapWhateverIsMain)
{
    cFxMemoryHeapPassThru other;
    ASSERT_TRUE(other.init("Other", 1 << 16));
    cAnimation* animation = nullptr;
    {
        cHcBaseMainHeap redirect(&other, false);
        animation = Graphics::exAnimation_load("@app:a/", "walk", &mHeap);
    }
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(other.getUsedBytes(), 0);
    cAnimation::unload(animation);
    other.shutdown();
}

TEST_F(AnimationLoadTest, AFileTheReaderRefusesGivesNullAndItsBytesBack)
{
    std::vector<unsigned char> damaged = mFile;
    damaged.resize(damaged.size() - 1);
    cFileTestEnvironment::get().writeDiscFile("a/cut.ban", damaged);
    damaged = mFile;
    damaged[0] = 0x01;
    cFileTestEnvironment::get().writeDiscFile("a/odd.ban", damaged);
    EXPECT_EQ(load("@app:a/", "cut"), nullptr);
    EXPECT_EQ(load("@app:a/", "odd"), nullptr);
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
}

} // namespace
