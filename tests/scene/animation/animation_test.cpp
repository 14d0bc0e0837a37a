// Loading animation images of the five versions in place: which class each
// version word selects, the layout the loader walks, the images it refuses,
// and the heaps that own a clip.
#include "scene/animation/animation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "foundation/containers/bit_array.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "foundation/memory/memory_config.h"
#include "render/textures/main_heap.h"
#include "scene/animation/animation_versions.h"
#include "tests/scene/animation/ban_image_builder.h"
#include "tests/support/threaded_tests.h"

namespace
{

using bantest::build;
using bantest::sBone;
using bantest::sImage;

// Images live in the test heap, as a file reader would have put them.
class AnimationTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(mHeap.init("AnimationTest", 1 << 22)); }
    void TearDown() override
    {
        // Every test has to give back all it took from the heap.
        EXPECT_EQ(mHeap.getUsedBytes(), 0);
        mHeap.shutdown();
    }

    unsigned char* copyIn(const std::vector<unsigned char>& bytes)
    {
        auto* image = static_cast<unsigned char*>(mHeap.alloc(static_cast<int>(bytes.size())));
        // memcpy is skipped for an empty image, whose data pointer may be null.
        if (!bytes.empty())
            std::memcpy(image, bytes.data(), bytes.size());
        return image;
    }

    // A refused image must come back as it was and stay the caller's.
    void expectRefused(const std::vector<unsigned char>& bytes, unsigned int size)
    {
        unsigned char* image = copyIn(bytes);
        // The size may be smaller than the bytes, which lets a whole image be offered one byte
        // short.
        EXPECT_EQ(cAnimation::load(image, size, &mHeap), nullptr);
        EXPECT_TRUE(bytes.empty() || std::memcmp(image, bytes.data(), bytes.size()) == 0);
        // Heap use is the image alone, so load kept no allocation; the test then frees the image
        // itself.
        EXPECT_EQ(mHeap.getUsedBytes(), static_cast<int>(bytes.size()));
        mHeap.free(image, static_cast<int>(bytes.size()));
    }

    cAnimation* load(const std::vector<unsigned char>& bytes)
    {
        return cAnimation::load(copyIn(bytes), static_cast<unsigned int>(bytes.size()), &mHeap);
    }

    cFxMemoryHeapPassThru mHeap;
};

sImage oneBoneImage(float version)
{
    sImage image;
    image.version = version;
    image.bones = {bantest::stillBone("root", version)};
    return image;
}

TEST_F(AnimationTest, TheVersionWordSelectsTheClass)
{
    const struct
    {
        float version;
        unsigned char bytes[4];
        const std::type_info& type;
        unsigned int nameLength;
    } cases[] = {
        {0.2f, {0xcd, 0xcc, 0x4c, 0x3e}, typeid(cAnimation0), 16},
        {0.3f, {0x9a, 0x99, 0x99, 0x3e}, typeid(cAnimation1), 32},
        {0.4f, {0xcd, 0xcc, 0xcc, 0x3e}, typeid(cAnimation2), 32},
        {0.5f, {0x00, 0x00, 0x00, 0x3f}, typeid(cAnimation3), 32},
        {0.6f, {0x9a, 0x99, 0x19, 0x3f}, typeid(cAnimation2B), 32},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        sImage description = oneBoneImage(c.version);
        description.name = "walk";
        description.duration = 1.5f;
        description.flags = 0x01020304;
        const std::vector<unsigned char> bytes = build(description);
        // The version word is compared byte for byte before loading, so a builder that writes it
        // differently fails here rather than inside load.
        ASSERT_EQ(std::memcmp(bytes.data(), c.bytes, 4), 0);

        cAnimation* animation = load(bytes);
        ASSERT_NE(animation, nullptr);
        EXPECT_EQ(typeid(*animation), c.type);
        EXPECT_STREQ(animation->getName(), "walk");
        EXPECT_EQ(animation->getDuration(), 1.5f);
        EXPECT_EQ(animation->getFlags(), 0x01020304u);
        EXPECT_EQ(animation->getNumAnimationBones(), 1u);
        EXPECT_STREQ(animation->getBoneName(0), "root");
        // 0.2 reports a maximum bone name length of 16, the later versions 32.
        EXPECT_EQ(animation->getMaxBoneNameLength(), c.nameLength);
        EXPECT_EQ(animation->getSize(), 0u);
        cAnimation::unload(animation);
    }
}

TEST_F(AnimationTest, AVersionOneBitAwayFromAKnownOneIsRefused)
{
    std::vector<unsigned char> bytes = build(oneBoneImage(0.5f));
    // Only the first byte differs from the 0.5 pattern in the table, by its lowest bit; load
    // matches the exact pattern and refuses this one.
    const unsigned char nearlyHalf[4] = {0x01, 0x00, 0x00, 0x3f};
    std::memcpy(bytes.data(), nearlyHalf, 4);
    expectRefused(bytes, static_cast<unsigned int>(bytes.size()));
}

TEST_F(AnimationTest, TheTriggerStreamIsNullAfterLoadingWhateverTheFileHeld)
{
    sImage description = oneBoneImage(0.6f);
    // The header slot of the trigger stream is filled with a non-null pattern, and load clears it
    // anyway.
    description.slotFill = 0xDEADBEEF;
    cAnimation* animation = load(build(description));
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->getTriggerStream(), nullptr);
    // Any address will do, since the pointer is only stored and compared.
    auto* stream = reinterpret_cast<cAnimationTriggersStream*>(&description);
    animation->setTriggerStream(stream);
    EXPECT_EQ(animation->getTriggerStream(), stream);
    cAnimation::unload(animation);
}

// A name filling the whole header field is cut to 63 characters, so that
// reading it never runs into the fields after it.
TEST_F(AnimationTest, AHeaderNameWithoutTerminatorIsCut)
{
    sImage description = oneBoneImage(0.4f);
    description.name = std::string(64, 'n');
    cAnimation* animation = load(build(description));
    ASSERT_NE(animation, nullptr);
    // Sixty-four characters fill the field with no terminator, and 63 come back.
    EXPECT_EQ(std::string(animation->getName()), std::string(63, 'n'));
    cAnimation::unload(animation);
}

// Bone 0 has 3 rotation keys and 2 translation keys: its key data takes
// 4·Tn + 20 bytes (0.2: 18 and 2 of padding), 4·Tn + 26 (0.5: 24 and 2) or
// 12·Tn + 60 (0.3: no padding). Bone 1's keys are only found after them.
TEST_F(AnimationTest, KeyArraysFollowEachOtherWithPaddingAfterAnOddRotationCount)
{
    const struct
    {
        float version;
        unsigned int boneZeroKeyBytes;
    } cases[] = {{0.2f, 4 * 2 + 20}, {0.4f, 4 * 2 + 20}, {0.5f, 4 * 2 + 26}, {0.6f, 4 * 2 + 20}, {0.3f, 12 * 2 + 60}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.version);
        const bool floats = c.version == 0.3f;
        sImage description;
        description.version = c.version;
        sBone first;
        first.name = "first";
        first.rate = 30;
        sBone second = first;
        second.name = "second";
        if (floats)
        {
            first.floatTranslations = {{1, 1, 1}, {2, 2, 2}};
            first.floatRotations = {{0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}, {0, 0, 0, 1, 0}};
            second.floatTranslations = {{7, 8, 9}};
            second.floatRotations = {{1, 0, 0, 0, 0}};
        }
        else
        {
            // Raw packed values; only bone 1's keys are checked.
            first.translations = {1, 2};
            const std::array<uint16_t, 4> identity =
                c.version == 0.5f ? std::array<uint16_t, 4>{32768, 32768, 32768, 65534} : bantest::identity6();
            first.rotations = {identity, identity, identity};
            second.translations = {bantest::packTranslation(7, 8, 9)};
            // A half turn about x.
            second.rotations = {c.version == 0.5f ? std::array<uint16_t, 4>{65535, 32768, 32768, 32768}
                                                  : std::array<uint16_t, 4>{32767, 16384, 32768, 0}};
        }
        description.bones = {first, second};
        const std::vector<unsigned char> bytes = build(description);
        // A header, then one record per bone: 88 bytes plus 60 (0.2), 80 (0.6) or 76 per record,
        // or for 0.3 a 92-byte header with 76-byte records. For 0.2 that is 88 + 2 · 60 = 208.
        const unsigned int records = floats ? 92 + 2 * 76 : 88 + 2 * (c.version == 0.2f ? 60 : c.version == 0.6f ? 80 : 76);
        // Bone 1 has one translation and one rotation key, plus 2 bytes of padding after its odd
        // rotation count in the packed versions: 4 + 6 + 2 = 12. The 0.2 image is then 208 + 28 +
        // 12 = 248 bytes.
        const unsigned int secondKeyBytes = floats ? 12 + 20 : c.version == 0.5f ? 4 + 8 + 2 : 4 + 6 + 2;
        ASSERT_EQ(bytes.size(), records + c.boneZeroKeyBytes + secondKeyBytes);

        cAnimation* animation = load(bytes);
        ASSERT_NE(animation, nullptr);
        cFxVector4 translation(0, 0, 0, 5);
        // Bone 1's first key (7, 8, 9) is found only if bone 0's key bytes, padding included, were
        // stepped over correctly; the w of 5 is left alone.
        animation->getBoneFirstFrameTranslation(1, &translation);
        EXPECT_TRUE(translation == cFxVector4(7, 8, 9, 5));

        // Bone 0 is unmapped and bone 1 goes to slot 0.
        const unsigned short map[2] = {0xFFFF, 0};
        cFxQuaternion rotation;
        cFxVector4 position;
        cFxVector4 scale;
        uint32_t bits = 0;
        cFxBitArray written(1, &bits);
        animation->setAtTime(0.0f, map, 1, &rotation, &position, &scale, written);
        EXPECT_NEAR(rotation.x, 1.0f, 1e-4f);
        // The 6-byte half turn has x = 16383/16384, so w = √(1 − x²) ≈ 0.011, inside the 0.02
        // allowed.
        EXPECT_NEAR(rotation.w, 0.0f, 0.02f);
        cAnimation::unload(animation);

        // The loader needs every byte of it.
        expectRefused(bytes, static_cast<unsigned int>(bytes.size() - 1));
    }
}

TEST_F(AnimationTest, TheMirrorFlagIsTheLowBitOfTheFlagsWordsFourthByte)
{
    const struct
    {
        std::array<uint8_t, 4> flags;
        float scale;
    } cases[] = {{{0, 0, 0, 1}, -1.0f}, {{1, 0, 0, 0}, 1.0f}, {{0xFF, 0xFF, 0xFF, 0xFE}, 1.0f}};
    for (float version : bantest::kVersions)
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::to_string(version) + " flags " + std::to_string(c.flags[0]));
            sImage description = oneBoneImage(version);
            description.bones[0].flags = c.flags;
            cAnimation* animation = load(build(description));
            ASSERT_NE(animation, nullptr);
            const unsigned short map[1] = {0};
            cFxQuaternion rotation;
            cFxVector4 translation;
            uint32_t bits = 0;
            cFxBitArray written(1, &bits);
            cFxVector4 scale(0, 0, 0, 7);
            animation->setAtTime(0.0f, map, 1, &rotation, &translation, &scale, written);
            // The scale's w of 7 is left as it was.
            EXPECT_TRUE(scale == cFxVector4(c.scale, c.scale, c.scale, 7));
            scale = cFxVector4(0, 0, 0, 7);
            animation->blendAtTime(0.0f, 0.5f, 0.5f, map, 1, &rotation, &translation, &scale, written);
            // Blending at half weights still writes the full ±1, not a mix with the held zeros.
            EXPECT_TRUE(scale == cFxVector4(c.scale, c.scale, c.scale, 7));
            cAnimation::unload(animation);
        }
}

TEST_F(AnimationTest, ImagesThatDoNotHoldTheirLayoutAreRefusedUntouched)
{
    for (float version : bantest::kVersions)
    {
        SCOPED_TRACE(version);
        sImage description = oneBoneImage(version);
        description.bones.push_back(bantest::stillBone("tip", version));
        const std::vector<unsigned char> whole = build(description);
        // The 0.3 header is 92 bytes, the others 88.
        const unsigned int header = version == 0.3f ? 92 : 88;
        // Cut in the version word, the header, the records and the last key.
        for (unsigned int size : {0u, 3u, header - 1, header + 10, static_cast<unsigned int>(whole.size() - 1)})
        {
            SCOPED_TRACE(size);
            // Each cut image comes with its own size, so the size agrees with the bytes and the
            // refusal comes from the layout alone.
            expectRefused(std::vector<unsigned char>(whole.begin(), whole.begin() + size), size);
        }

        for (bool translations : {true, false})
        {
            sImage empty = description;
            sBone& bone = empty.bones[1];
            if (version == 0.3f)
                translations ? bone.floatTranslations.clear() : bone.floatRotations.clear();
            else
                translations ? bone.translations.clear() : bone.rotations.clear();
            const std::vector<unsigned char> bytes = build(empty);
            // A bone with an empty track is refused even though the image is whole.
            expectRefused(bytes, static_cast<unsigned int>(bytes.size()));
        }

        // A bone count far beyond the image.
        std::vector<unsigned char> counted = whole;
        // The bone count starts at byte 76 in both header sizes.
        counted[76 + 3] = 0x40;
        expectRefused(counted, static_cast<unsigned int>(counted.size()));
    }
}

TEST_F(AnimationTest, AClipWithoutBonesLoads)
{
    sImage description = oneBoneImage(0.2f);
    // No records and no keys: a clip with zero bones is still accepted.
    description.bones.clear();
    cAnimation* animation = load(build(description));
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->getNumAnimationBones(), 0u);
    cAnimation::unload(animation);
}

TEST_F(AnimationTest, UnloadGivesObjectAndImageBackToTheOwningHeapWhateverIsMain)
{
    const std::vector<unsigned char> bytes = build(oneBoneImage(0.6f));
    cAnimation* animation = load(bytes);
    ASSERT_NE(animation, nullptr);
    // The object came from the owning heap too.
    EXPECT_GT(mHeap.getUsedBytes(), static_cast<int>(bytes.size()));

    cFxMemoryHeapPassThru other;
    ASSERT_TRUE(other.init("Other", 1 << 16));
    {
        const cHcBaseMainHeap redirect(&other, false);
        cAnimation::unload(animation);
        // unload accepts null and changes neither heap.
        cAnimation::unload(nullptr);
    }
    // The object and the image both went back to mHeap, and nothing went to the redirected main
    // heap.
    EXPECT_EQ(mHeap.getUsedBytes(), 0);
    EXPECT_EQ(other.getUsedBytes(), 0);
    other.shutdown();
}

TEST_F(AnimationTest, WithoutRoomForTheObjectTheImageStaysTheCallers)
{
    const std::vector<unsigned char> bytes = build(oneBoneImage(0.6f));
    cFxMemoryHeapPassThru tight;
    // The tight heap holds exactly the image, so there is no room left for the object.
    ASSERT_TRUE(tight.init("Tight", static_cast<int>(bytes.size())));
    auto* image = static_cast<unsigned char*>(tight.alloc(static_cast<int>(bytes.size())));
    std::memcpy(image, bytes.data(), bytes.size());
    EXPECT_EQ(cAnimation::load(image, static_cast<unsigned int>(bytes.size()), &tight), nullptr);
    // Load leaves the image as it was, and the caller frees it.
    EXPECT_EQ(std::memcmp(image, bytes.data(), bytes.size()), 0);
    tight.free(image, static_cast<int>(bytes.size()));
    tight.shutdown();
}

// The component loads with the main heap already redirected under the
// switch's mutex; the loader takes the same recursive mutex again.
ENGINE_TEST_STARTS_THREADS(AnimationTest, AThreadHoldingTheMainHeapMutexLoadsInThreadSafeMode);
TEST_F(AnimationTest, AThreadHoldingTheMainHeapMutexLoadsInThreadSafeMode)
{
    const std::vector<unsigned char> bytes = build(oneBoneImage(0.2f));
    // The flag is static, so it is set back after the join and later tests load as usual.
    cAnimation::mIsThreadSafe = true;
    cAnimation* loaded = nullptr;
    std::thread worker(
        [&]
        {
            const cHcBaseMainHeap redirect(&mHeap, true);
            // No heap is passed; within the worker's scope the redirect makes mHeap the main heap.
            loaded = cAnimation::load(copyIn(bytes), static_cast<unsigned int>(bytes.size()), nullptr);
            // Unloaded inside the worker while the redirect still holds; afterwards only the
            // pointer is checked.
            cAnimation::unload(loaded);
        });
    worker.join();
    cAnimation::mIsThreadSafe = false;
    EXPECT_NE(loaded, nullptr);
}

} // namespace
