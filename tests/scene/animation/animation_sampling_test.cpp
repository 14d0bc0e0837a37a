// Sampling a loaded clip: key decoding, how a time becomes a key position in
// each version, the negate flags, blending, and times past a track's end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/containers/bit_array.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "scene/animation/animation_keys.h"
#include "scene/animation/animation_versions.h"
#include "tests/scene/animation/ban_image_builder.h"

namespace
{

using bantest::build;
using bantest::packTranslation;
using bantest::sBone;
using bantest::sImage;

// A bone whose translation key i has x = i · step, and identity rotations.
sBone countingBone(uint32_t keys, float step, uint32_t rate = 30)
{
    // The x scale multiplies each packed x, so key i decodes to i · step.
    sBone bone;
    bone.name = "bone";
    bone.rate = rate;
    bone.scale = {step, 1.0f, 1.0f};
    for (uint32_t i = 0; i < keys; ++i)
    {
        bone.translations.push_back(packTranslation(i, 0, 0));
        bone.rotations.push_back(bantest::identity6());
    }
    return bone;
}

class AnimationSamplingTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(mHeap.init("AnimationSamplingTest", 1 << 22)); }
    void TearDown() override
    {
        // Every loaded clip is unloaded first, so the zero check afterwards catches anything load
        // or unload left behind.
        for (cAnimation* animation : mLoaded)
            cAnimation::unload(animation);
        EXPECT_EQ(mHeap.getUsedBytes(), 0);
        mHeap.shutdown();
    }

    cAnimation* load(const sImage& description)
    {
        const std::vector<unsigned char> bytes = build(description);
        // The image lives in the heap it is loaded with, and unloading gives it back there.
        auto* image = static_cast<unsigned char*>(mHeap.alloc(static_cast<int>(bytes.size())));
        std::memcpy(image, bytes.data(), bytes.size());
        cAnimation* animation = cAnimation::load(image, static_cast<unsigned int>(bytes.size()), &mHeap);
        EXPECT_NE(animation, nullptr);
        // Kept even when null, since unload accepts null.
        mLoaded.push_back(animation);
        return animation;
    }

    // Poses bone 0 into slot 0 of one-entry arrays.
    void pose(cAnimation* animation, float time)
    {
        const unsigned short map[1] = {0};
        // Clears the written bit, so each pose reports only what it wrote itself.
        mBits = 0;
        // Writes bone 0's rotation, translation and scale into slot 0 and sets bit 0 of mWritten.
        animation->setAtTime(time, map, 1, &mRotation, &mTranslation, &mScale, mWritten);
    }

    cFxMemoryHeapPassThru mHeap;
    std::vector<cAnimation*> mLoaded;
    cFxQuaternion mRotation;
    cFxVector4 mTranslation;
    cFxVector4 mScale;
    uint32_t mBits = 0;
    cFxBitArray mWritten{1, &mBits};
};

void expectQuaternion(const cFxQuaternion& q, float x, float y, float z, float w, float tolerance = 1e-6f)
{
    EXPECT_NEAR(q.x, x, tolerance);
    EXPECT_NEAR(q.y, y, tolerance);
    EXPECT_NEAR(q.z, z, tolerance);
    EXPECT_NEAR(q.w, w, tolerance);
}

TEST(AnimationKeyDecoding, RotationKeysDecodeToTheirComponentsAndNegateFlag)
{
    // The 8-byte form keeps its flag in the low bit of the fourth word: 65535 reads as 65534 with
    // the flag set, so w = (65534 − 32768) / 32768.
    const float longW = (65534.0f - 32768.0f) / 32768.0f;
    // In the 6-byte form, x and y are the low 15 bits less 16384, over 16384, and z is the third
    // word less 32768, over 32768, with w = √(1 − x² − y² − z²); bit 15 of the first word makes w
    // negative and bit 15 of the second is the flag. In the 8-byte form each word less 32768 is
    // over 32768: 49152 gives 0.5 and 16384 gives −0.5.
    const struct
    {
        bool eightBytes;
        uint16_t words[4];
        float expected[4];
        bool negate;
    } cases[] = {
        {false, {16384, 16384, 32768}, {0, 0, 0, 1}, false},
        {false, {16384 | 0x8000, 16384, 32768}, {0, 0, 0, -1}, false},
        {false, {16384, 16384 | 0x8000, 32768}, {0, 0, 0, 1}, true},
        {false, {16384 | 0x8000, 16384 | 0x8000, 32768}, {0, 0, 0, -1}, true},
        // x² + y² + z² > 1: w is 0.
        {false, {32767, 32767, 32768}, {16383.0f / 16384.0f, 16383.0f / 16384.0f, 0, 0}, false},
        // Half of z: w = √0.75.
        {false, {16384, 16384, 49152}, {0, 0, 0.5f, std::sqrt(0.75f)}, false},
        {true, {32768, 32768, 32768, 65535}, {0, 0, 0, longW}, true},
        {true, {49152, 16384, 32768, 32768}, {0.5f, -0.5f, 0, 0}, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.words[0]) + " " + std::to_string(c.words[1]) + " " + std::to_string(c.words[3]));
        unsigned char bytes[8];
        for (int i = 0; i < 4; ++i)
        {
            // Little-endian: the low byte of each word comes first.
            bytes[2 * i] = static_cast<unsigned char>(c.words[i]);
            bytes[2 * i + 1] = static_cast<unsigned char>(c.words[i] >> 8);
        }
        const AnimationKeys::sRotationKey key =
            c.eightBytes ? AnimationKeys::decodeRotation8(bytes) : AnimationKeys::decodeRotation6(bytes);
        expectQuaternion(key.mRotation, c.expected[0], c.expected[1], c.expected[2], c.expected[3]);
        EXPECT_EQ(key.mNegate, c.negate);
    }
}

// A key taken alone carries its negate flag into the sample: the four
// 6-byte cases of the table above, as one-key tracks.
TEST_F(AnimationSamplingTest, AKeyTakenAloneIsNegatedByItsFlag)
{
    // w's sign bit and the negate flag each flip w once, so with both set w comes out +1.
    const struct
    {
        uint16_t a, b;
        float w;
    } cases[] = {{16384, 16384, 1}, {16384 | 0x8000, 16384, -1}, {16384, 16384 | 0x8000, -1},
                 {16384 | 0x8000, 16384 | 0x8000, 1}};
    for (const auto& c : cases)
    {
        sImage description;
        description.version = 0.4f;
        sBone bone = countingBone(1, 1.0f);
        bone.rotations = {{c.a, c.b, 32768, 0}};
        description.bones = {bone};
        pose(load(description), 0.7f);
        expectQuaternion(mRotation, 0, 0, 0, c.w);
    }
}

// Key k's flag turns its weight negative; key k+1's flag is not applied.
TEST_F(AnimationSamplingTest, MixingTwoKeysAppliesOnlyTheFirstKeysFlag)
{
    sImage description;
    description.version = 0.2f;
    sBone bone = countingBone(2, 1.0f);
    // q0 = (0, 0, 0.5, √0.75) flagged, q1 = (0.5, 0, 0, √0.75) flagged too.
    bone.rotations = {{16384, 16384 | 0x8000, 49152, 0}, {24576, 16384 | 0x8000, 32768, 0}};
    description.bones = {bone};
    cAnimation* animation = load(description);
    const auto bone0 = static_cast<cAnimation0*>(animation)->getBone(0);
    cFxQuaternion mixed;
    // The internal getter gives the weighted sum before any normalising, at key 0 and fraction
    // 0.25: weight −0.75 on the flagged q0 and +0.25 on q1 despite its flag. For example, z =
    // −0.75 · 0.5.
    bone0.getQuaternionAttitudeInternal(0, 0.25f, &mixed);
    const float w = std::sqrt(0.75f);
    expectQuaternion(mixed, 0.25f * 0.5f, 0, -0.75f * 0.5f, -0.75f * w + 0.25f * w, 1e-5f);
}

// Versions 0.2 to 0.5 sample 30 (0.3: the header's rate) keys a second and
// snap a fraction within 0.001 of 1 to the next key; a fraction below 0.001
// takes key k alone.
TEST_F(AnimationSamplingTest, FixedRateVersionsSnapToTheNearestKey)
{
    // 4.9995 has fraction 0.9995 and snaps to key 5; 4.998 is 0.002 short, so keys 4 and 5 are
    // mixed; 4.0005 takes key 4 alone; 12.25 mixes a quarter of key 13.
    const struct
    {
        float frame;
        float x;
    } cases[] = {{4.9995f, 5.0f}, {4.998f, 0.002f * 4 + 0.998f * 5}, {4.0005f, 4.0f}, {30.0f, 30.0f}, {0.0f, 0.0f},
                 {12.25f, 12.25f}};
    sImage description;
    description.version = 0.2f;
    description.bones = {countingBone(40, 1.0f)};
    cAnimation* v02 = load(description);
    sImage header = description;
    header.version = 0.3f;
    // At the header rate of 60, frame f of the 0.3 clip falls at time f / 60, against f / 30 for
    // 0.2.
    header.rate = 60.0f;
    // 0.3 stores float keys, so the same x = i track with identity rotations is rebuilt in the
    // float lists.
    header.bones[0].floatTranslations.clear();
    header.bones[0].floatRotations.clear();
    for (uint32_t i = 0; i < 40; ++i)
    {
        header.bones[0].floatTranslations.push_back({static_cast<float>(i), 0, 0});
        header.bones[0].floatRotations.push_back({0, 0, 0, 1, 0});
    }
    cAnimation* v03 = load(header);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.frame);
        pose(v02, c.frame / 30.0f);
        EXPECT_NEAR(mTranslation.x, c.x, 2e-4f);
        // The sampled translation always gets w = 1.
        EXPECT_EQ(mTranslation.w, 1.0f);
        cFxVector4 direct;
        // The direct getter gives the same value as setAtTime.
        v02->getBoneTranslation(0, c.frame / 30.0f, &direct);
        EXPECT_NEAR(direct.x, c.x, 2e-4f);
        pose(v03, c.frame / 60.0f);
        EXPECT_NEAR(mTranslation.x, c.x, 2e-4f);
    }
}

// Version 0.6: the bone's own rate; near the end k is held at m − 2 and the
// fraction stretched over what is left of the clip.
TEST_F(AnimationSamplingTest, VersionSixClampsKeysToTheEndOfTheClip)
{
    sImage description;
    description.version = 0.6f;
    description.duration = 1.0f;
    // Eleven keys at 10 a second over a 1 s clip, with x = 10 · key.
    description.bones = {countingBone(11, 10.0f, 10)};
    cAnimation* animation = load(description);
    const struct
    {
        float time;
        float x;
    } cases[] = {{0.95f, 95.0f}, {1.0f, 90.0f}, {0.33f, 33.0f}, {5.0f, 90.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.time);
        pose(animation, c.time);
        EXPECT_NEAR(mTranslation.x, c.x, 1e-3f);
    }

    sImage still = description;
    // With a rate of zero, key 0 is held at every time, through both paths.
    still.bones[0].rate = 0;
    cAnimation* stopped = load(still);
    for (float time : {0.0f, 0.5f, 3.0f})
    {
        pose(stopped, time);
        EXPECT_EQ(mTranslation.x, 0.0f);
        cFxVector4 direct;
        stopped->getBoneTranslation(0, time, &direct);
        EXPECT_EQ(direct.x, 0.0f);
    }
}

// Beyond the limits the samplers would read past a track: they hold its
// last key instead, also for a 0.6 track shorter than its sibling.
TEST_F(AnimationSamplingTest, TimesPastATracksEndGiveItsLastKey)
{
    for (float version : {0.2f, 0.4f, 0.5f})
    {
        SCOPED_TRACE(version);
        sImage description;
        description.version = version;
        // Three keys, x = 0, 1 and 2: at 30 keys a second even 0.1 s is frame 3, past the last
        // key.
        description.bones = {countingBone(3, 1.0f)};
        if (version == 0.5f)
            for (auto& key : description.bones[0].rotations)
                key = {32768, 32768, 32768, 65534};
        cAnimation* animation = load(description);
        for (float time : {0.1f, 1.0f, 100.0f})
        {
            pose(animation, time);
            EXPECT_EQ(mTranslation.x, 2.0f);
        }
    }

    sImage uneven;
    uneven.version = 0.6f;
    uneven.bones = {countingBone(11, 1.0f, 10)};
    // Eleven rotation keys but three translation keys: at 0.95 s the rotation track still has
    // keys, while the translation track is past its end.
    uneven.bones[0].translations.resize(3);
    cAnimation* animation = load(uneven);
    pose(animation, 0.95f);
    EXPECT_EQ(mTranslation.x, 2.0f);
    cFxVector4 direct;
    animation->getBoneTranslation(0, 0.95f, &direct);
    EXPECT_EQ(direct.x, 2.0f);
    animation->getBoneLastFrameTranslation(0, &direct);
    EXPECT_EQ(direct.x, 2.0f);
}

// Opposite keys mixed half and half leave nothing to normalise: the
// identity rotation, not a division by zero.
TEST_F(AnimationSamplingTest, AZeroLengthRotationNormalisesToTheIdentity)
{
    sImage description;
    description.version = 0.2f;
    sBone bone = countingBone(2, 1.0f);
    // The second key decodes to (0, 0, 0, −1), so halfway the weighted sum is zero.
    bone.rotations = {bantest::identity6(), {16384 | 0x8000, 16384, 32768, 0}};
    description.bones = {bone};
    // 0.5/30 s lies halfway between frames 0 and 1.
    pose(load(description), 0.5f / 30.0f);
    expectQuaternion(mRotation, 0, 0, 0, 1);
}

TEST_F(AnimationSamplingTest, BlendingMixesIntoWhatTheArraysHold)
{
    sImage description;
    description.version = 0.4f;
    sBone bone = countingBone(1, 1.0f);
    // With step 1 this key decodes to (8, 4, 2).
    bone.translations = {packTranslation(8, 4, 2)};
    // (0, 0, 0.5, √0.75)
    bone.rotations = {{16384, 16384, 49152, 0}};
    description.bones = {bone};
    cAnimation* animation = load(description);
    const unsigned short map[1] = {0};

    // Weight 1 over nothing reproduces setAtTime.
    pose(animation, 0.0f);
    const cFxQuaternion set = mRotation;
    mRotation = cFxQuaternion();
    mTranslation = cFxVector4(0, 0, 0, 3);
    // Weight 1 on the sample and 0 on what the arrays hold: the rotation equals setAtTime's, and
    // the translation takes (8, 4, 2) while keeping the held w of 3.
    animation->blendAtTime(0.0f, 1.0f, 0.0f, map, 1, &mRotation, &mTranslation, &mScale, mWritten);
    expectQuaternion(mRotation, set.x, set.y, set.z, set.w);
    EXPECT_TRUE(mTranslation == cFxVector4(8, 4, 2, 3));

    // A held rotation of the opposite sign is turned before mixing.
    mRotation.x = 0;
    mRotation.y = 0;
    mRotation.z = -0.5f;
    mRotation.w = -std::sqrt(0.75f);
    mTranslation = cFxVector4(2, 2, 2, 3);
    // Half each: the held rotation, which is the sample negated, is first turned to the sample's
    // sign, so the mix is the sample itself; the translation is 0.5 · (2, 2, 2) + 0.5 · (8, 4, 2)
    // = (5, 3, 2), with w still 3.
    animation->blendAtTime(0.0f, 0.5f, 0.5f, map, 1, &mRotation, &mTranslation, &mScale, mWritten);
    expectQuaternion(mRotation, set.x, set.y, set.z, set.w, 1e-5f);
    EXPECT_TRUE(mTranslation == cFxVector4(5, 3, 2, 3));
}

TEST_F(AnimationSamplingTest, AnUnmappedBoneLeavesEveryArrayAndBitAlone)
{
    sImage description;
    description.version = 0.6f;
    description.bones = {countingBone(2, 1.0f), countingBone(2, 1.0f)};
    cAnimation* animation = load(description);
    // The map is indexed by the clip's bones and gives output slots: bone 0 goes nowhere and bone
    // 1 goes to slot 1.
    const unsigned short map[2] = {0xFFFF, 1};
    cFxQuaternion rotations[2];
    cFxVector4 translations[2] = {cFxVector4(9, 9, 9, 9), cFxVector4(9, 9, 9, 9)};
    cFxVector4 scales[2] = {cFxVector4(9, 9, 9, 9), cFxVector4(9, 9, 9, 9)};
    uint32_t bits = 0;
    cFxBitArray written(2, &bits);
    animation->setAtTime(0.0f, map, 2, rotations, translations, scales, written);
    // Only bit 1 is set, giving the value 2.
    EXPECT_EQ(bits, 2u);
    EXPECT_TRUE(translations[0] == cFxVector4(9, 9, 9, 9));
    EXPECT_TRUE(scales[0] == cFxVector4(9, 9, 9, 9));
    // Slot 0 keeps the default quaternion with w 0, while slot 1 gets the identity.
    EXPECT_EQ(rotations[0].w, 0.0f);
    EXPECT_EQ(rotations[1].w, 1.0f);
    bits = 0;
    animation->blendAtTime(0.0f, 0.5f, 0.5f, map, 2, rotations, translations, scales, written);
    EXPECT_EQ(bits, 2u);
    EXPECT_TRUE(translations[0] == cFxVector4(9, 9, 9, 9));
}

} // namespace
