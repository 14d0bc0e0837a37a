// The five versions of the animation file: their layouts, the bone record
// views with the track sampling, and the version classes that the loader
// makes. The versions share one algorithm; they differ in the header and
// record layout, the key formats and how a time becomes a key position.
#pragma once

#include <cstdint>

#include "scene/animation/animation.h"
#include "scene/animation/animation_keys.h"

namespace AnimationFormat
{

enum class eTranslationKey
{
    kPacked, // 4 bytes: 11/11/10 bits over the bone's scale and offset
    kFloats, // 12 bytes: x, y, z
};

enum class eRotationKey
{
    kPacked6, // a, b, c
    kPacked8, // x, y, z, w with the negate flag in w's bit 0
    kFloats,  // 20 bytes: x, y, z, w, flag byte, 3 padding bytes
};

// Offsets are from the image start (header fields) or the record start.
struct sLayout
{
    float mVersion;
    uint32_t mBonesOffset;  // the first bone record
    uint32_t mBoneSize;
    uint32_t mNameLength;   // of a bone name
    int32_t mBoneRateOffset; // -1: the version has no per-bone rate
    uint32_t mTranslationCountOffset;
    uint32_t mRotationCountOffset;
    uint32_t mTranslationSlotOffset;
    uint32_t mRotationSlotOffset;
    uint32_t mScaleOffset;
    uint32_t mTranslationOffsetOffset;
    uint32_t mFlagsOffset;
    eTranslationKey mTranslationKey;
    eRotationKey mRotationKey;
    uint32_t mTranslationKeySize;
    uint32_t mRotationKeySize;
    // Two bytes follow an odd number of rotation keys.
    bool mPadsOddRotations;
    // Version 0.6: per-bone rate and the end clamp, else the fixed (or
    // header) rate with snapping.
    bool mClampsToEnd;
    // Version 0.3: the key rate is the header float at kRateOffset.
    bool mRateInHeader;
};

// Common header fields.
inline constexpr uint32_t kTriggerSlotOffset = 4;
inline constexpr uint32_t kNameOffset = 8;
inline constexpr uint32_t kNameSize = 64;
inline constexpr uint32_t kDurationOffset = 72;
inline constexpr uint32_t kBoneCountOffset = 76;
inline constexpr uint32_t kBoneArraySlotOffset = 80;
inline constexpr uint32_t kFlagsOffset = 84;
inline constexpr uint32_t kRateOffset = 88;
inline constexpr float kFixedRate = 30.0f;
inline constexpr float kSnapThreshold = 0.001f;

inline constexpr sLayout kLayout02 = {0.2f, 88, 60, 16, -1, 16, 20, 24, 28, 32, 44, 56,
                                      eTranslationKey::kPacked, eRotationKey::kPacked6, 4, 6, true, false, false};
inline constexpr sLayout kLayout03 = {0.3f, 92, 76, 32, -1, 32, 36, 40, 44, 48, 60, 72,
                                      eTranslationKey::kFloats, eRotationKey::kFloats, 12, 20, false, false, true};
inline constexpr sLayout kLayout04 = {0.4f, 88, 76, 32, -1, 32, 36, 40, 44, 48, 60, 72,
                                      eTranslationKey::kPacked, eRotationKey::kPacked6, 4, 6, true, false, false};
inline constexpr sLayout kLayout05 = {0.5f, 88, 76, 32, -1, 32, 36, 40, 44, 48, 60, 72,
                                      eTranslationKey::kPacked, eRotationKey::kPacked8, 4, 8, true, false, false};
inline constexpr sLayout kLayout06 = {0.6f, 88, 80, 32, 32, 36, 40, 44, 48, 52, 64, 76,
                                      eTranslationKey::kPacked, eRotationKey::kPacked6, 4, 6, true, true, false};

// A key position: key k, and the share of key k + 1.
struct sKeyPosition
{
    uint32_t mKey = 0;
    float mFraction = 0.0f;
};

// The keys a track sample takes: key mKey alone, or mixed with the next.
struct sTrackPick
{
    uint32_t mKey;
    bool mMix;
};

// frame → (k, fraction) by truncation. Negative and non-finite frames give
// key 0, and frames beyond any track are held at a bound every track clamps.
sKeyPosition truncateFrame(float frame);
// The fixed-rate rule: a fraction within the threshold of 1 snaps to the
// next key.
sKeyPosition snapFrame(float frame);

// One bone record inside a checked image: a view, with the sampling of its
// two tracks at a key position. Past a track's last key, the last key.
template <const sLayout& L>
class tAnimationBone
{
public:
    tAnimationBone(const unsigned char* image, const unsigned char* record) : mImage(image), mRecord(record) {}

    const char* getName() const { return reinterpret_cast<const char*>(mRecord); }
    uint32_t getTranslationCount() const { return AnimationKeys::readU32(mRecord + L.mTranslationCountOffset); }
    uint32_t getRotationCount() const { return AnimationKeys::readU32(mRecord + L.mRotationCountOffset); }
    // 0.6 only.
    uint32_t getRate() const { return AnimationKeys::readU32(mRecord + L.mBoneRateOffset); }
    // Bit 0 of the flags word's fourth byte: the word is stored big-endian.
    bool isMirrored() const { return (mRecord[L.mFlagsOffset + 3] & 1) != 0; }

    cFxVector4 getTranslationKey(uint32_t k) const;
    AnimationKeys::sRotationKey getRotationKey(uint32_t k) const;

    // Track sampling at a key position; translations get w 1, rotations are
    // not normalised.
    void getTranslationInternal(uint32_t k, float fraction, cFxVector4* out) const;
    void getQuaternionAttitudeInternal(uint32_t k, float fraction, cFxQuaternion* out) const;
    // 0.6: time → key position by the bone's rate with the end clamp, then
    // both tracks.
    void getTransform(float duration, float time, cFxQuaternion* rotation, cFxVector4* translation) const;

private:
    // Of a track of n keys: key 0 when n is 1 or a 0.6 bone's rate is 0;
    // past the last key, the last; else key k, mixed with key k + 1 in 0.6
    // or when the fraction reaches the snapping threshold.
    sTrackPick pickKeys(uint32_t n, uint32_t k, float fraction) const;

    const unsigned char* mImage;
    const unsigned char* mRecord;
};

using cAnimationBone0 = tAnimationBone<kLayout02>;
using cAnimationBone1 = tAnimationBone<kLayout03>;
using cAnimationBone2 = tAnimationBone<kLayout04>;
using cAnimationBone3 = tAnimationBone<kLayout05>;
using cAnimationBone2B = tAnimationBone<kLayout06>;

// Why an image of this version does not load, or null: the header, the
// records and every key array with its padding must lie within `size`
// bytes, and every track must hold a key.
const char* findLayoutFault(const sLayout& layout, const unsigned char* image, unsigned int size);

// The shared body of the five version classes.
template <const sLayout& L>
class tAnimationVersion : public cAnimation
{
public:
    using cBone = tAnimationBone<L>;

    void setAtTime(float time, const unsigned short* boneMap, unsigned int boneCount, cFxQuaternion* rotations,
                   cFxVector4* translations, cFxVector4* scales, cFxBitArray& written) override;
    void blendAtTime(float time, float weight, float existingWeight, const unsigned short* boneMap,
                     unsigned int boneCount, cFxQuaternion* rotations, cFxVector4* translations, cFxVector4* scales,
                     cFxBitArray& written) override;
    unsigned int getMaxBoneNameLength() const override { return L.mNameLength; }
    const char* getBoneName(unsigned int bone) override { return getBone(bone).getName(); }
    void getBoneTranslation(unsigned int bone, float time, cFxVector4* out) const override;
    void getBoneLastFrameTranslation(unsigned int bone, cFxVector4* out) const override;
    void getBoneFirstFrameTranslation(unsigned int bone, cFxVector4* out) const override;

    cBone getBone(unsigned int bone) const;

protected:
    // Checks the image before `cursor` (just past the version word), makes
    // the object from the current main heap and fills the image's slots;
    // advances the cursor past the last key array. Null when refused.
    template <class tVersion>
    static tVersion* loadVersion(uintptr_t& cursor, int size);

private:
    float keyRate() const;
    // The sample of one bone at `time`, by the version's rule.
    void sample(const cBone& bone, float time, cFxQuaternion* rotation, cFxVector4* translation) const;
};

} // namespace AnimationFormat

// Version 0.2 (16-character bone names).
class cAnimation0 final : public AnimationFormat::tAnimationVersion<AnimationFormat::kLayout02>
{
public:
    static cAnimation0* load(uintptr_t& cursor, int size);
};

// Version 0.3 (float keys, key rate in the header).
class cAnimation1 final : public AnimationFormat::tAnimationVersion<AnimationFormat::kLayout03>
{
public:
    static cAnimation1* load(uintptr_t& cursor, int size);
};

// Version 0.4.
class cAnimation2 final : public AnimationFormat::tAnimationVersion<AnimationFormat::kLayout04>
{
public:
    static cAnimation2* load(uintptr_t& cursor, int size);
};

// Version 0.5 (8-byte rotation keys).
class cAnimation3 final : public AnimationFormat::tAnimationVersion<AnimationFormat::kLayout05>
{
public:
    static cAnimation3* load(uintptr_t& cursor, int size);
};

// Version 0.6 (per-bone key rate, end clamp).
class cAnimation2B final : public AnimationFormat::tAnimationVersion<AnimationFormat::kLayout06>
{
public:
    static cAnimation2B* load(uintptr_t& cursor, int size);
};
