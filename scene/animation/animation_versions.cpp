/*
 * Holds the loading and sampling shared by the five layouts. loadVersion checks an image with
 * findLayoutFault, builds the object and writes each bone's key-array offsets into the image's
 * slots. After that, getBone views a record through those slots. sample turns a time into a key
 * position, either by snapFrame at the clip's rate or by getTransform's per-bone rate with the end
 * clamp. The bone's track methods then pick, decode and mix keys. setAtTime and blendAtTime run
 * this for each mapped bone, and every template is instantiated here for the five layouts.
 */
#include "scene/animation/animation_versions.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/containers/bit_array.h"
#include "foundation/memory/memory_config.h"

namespace AnimationFormat
{

using AnimationKeys::readF32;
using AnimationKeys::readU32;
using AnimationKeys::sRotationKey;

namespace
{

// Far beyond any track that fits in an image, and small enough that k + 2
// cannot wrap.
constexpr float kLargestFrame = 1.0e9f;

float lerp(float a, float b, float fraction)
{
    return (1.0f - fraction) * a + fraction * b;
}

// (1 − fraction) · key k, negated when its flag is set, + fraction · key k+1
// (whose flag is not applied).
cFxQuaternion mixRotations(const sRotationKey& first, const sRotationKey& second, float fraction)
{
    // Only the first key's flag is applied, as a sign on its weight: fraction 0.25 with the flag
    // set gives −0.75 · p + 0.25 · q.
    const float a = first.mNegate ? -(1.0f - fraction) : 1.0f - fraction;
    const cFxQuaternion& p = first.mRotation;
    const cFxQuaternion& q = second.mRotation;
    cFxQuaternion out;
    out.x = a * p.x + fraction * q.x;
    out.y = a * p.y + fraction * q.y;
    out.z = a * p.z + fraction * q.z;
    out.w = a * p.w + fraction * q.w;
    return out;
}

cFxQuaternion alone(const sRotationKey& key)
{
    cFxQuaternion out = key.mRotation;
    // A key used alone carries its flag as a sign on all four components, which matches what
    // mixRotations gives at fraction 0.
    if (key.mNegate)
    {
        out.x = -out.x;
        out.y = -out.y;
        out.z = -out.z;
        out.w = -out.w;
    }
    return out;
}

cFxVector4 mixTranslations(const cFxVector4& a, const cFxVector4& b, float fraction)
{
    return cFxVector4(lerp(a.x, b.x, fraction), lerp(a.y, b.y, fraction), lerp(a.z, b.z, fraction), 1.0f);
}

void writeScale(cFxVector4& scale, bool mirrored)
{
    const float s = mirrored ? -1.0f : 1.0f;
    scale.x = s;
    scale.y = s;
    scale.z = s;
}

} // namespace

sKeyPosition truncateFrame(float frame)
{
    sKeyPosition position;
    // The negated test also catches NaN, because NaN compares false, so NaN, zero and negative
    // frames all give key 0 with fraction 0.
    if (!(frame > 0.0f))
        return position;
    // Clamping before the cast keeps the float-to-unsigned conversion inside uint32's range. For
    // example, 2.75 gives key 2 with fraction 0.75.
    frame = std::min(frame, kLargestFrame);
    position.mKey = static_cast<uint32_t>(frame);
    position.mFraction = frame - static_cast<float>(position.mKey);
    return position;
}

sKeyPosition snapFrame(float frame)
{
    sKeyPosition position = truncateFrame(frame);
    // Example: 3.9995 gives key 3 with fraction 0.9995; 1 − 0.9995 is below 0.001, so the position
    // becomes key 4 with fraction 0.
    if (1.0f - position.mFraction < kSnapThreshold)
    {
        ++position.mKey;
        position.mFraction = 0.0f;
    }
    return position;
}

const char* findLayoutFault(const sLayout& layout, const unsigned char* image, unsigned int size)
{
    // Checking the record offset first proves the header, including the bone count at 76, is
    // inside the image before it is read. The 64-bit cursor keeps count × size from wrapping, even
    // at 0xFFFFFFFF bones.
    uint64_t cursor = layout.mBonesOffset;
    if (cursor > size)
        return "the header is cut short";
    const uint32_t bones = readU32(image + kBoneCountOffset);
    cursor += static_cast<uint64_t>(bones) * layout.mBoneSize;
    if (cursor > size)
        return "the bone records run past the end";
    // Records are read only after the check above placed all of them inside the image. Each bone
    // then adds its two key arrays to the cursor.
    for (uint32_t b = 0; b < bones; ++b)
    {
        const unsigned char* record = image + layout.mBonesOffset + static_cast<uint64_t>(b) * layout.mBoneSize;
        const uint32_t translations = readU32(record + layout.mTranslationCountOffset);
        const uint32_t rotations = readU32(record + layout.mRotationCountOffset);
        if (translations == 0 || rotations == 0)
            return "a bone has a track without keys";
        cursor += static_cast<uint64_t>(translations) * layout.mTranslationKeySize +
                  static_cast<uint64_t>(rotations) * layout.mRotationKeySize;
        // The padding is counted exactly as loadVersion skips it, so both walks give each array
        // the same offset.
        if (layout.mPadsOddRotations && (rotations & 1) != 0)
            cursor += 2;
        if (cursor > size)
            return "the key arrays run past the end";
    }
    return nullptr;
}

template <const sLayout& L>
cFxVector4 tAnimationBone<L>::getTranslationKey(uint32_t k) const
{
    // The slot holds the offset loadVersion wrote, so this reads only a loaded image. Key k starts
    // 12 · k bytes in for float keys and 4 · k bytes in for packed keys.
    const unsigned char* keys = mImage + readU32(mRecord + L.mTranslationSlotOffset);
    if constexpr (L.mTranslationKey == eTranslationKey::kFloats)
    {
        const unsigned char* key = keys + k * 12u;
        return cFxVector4(readF32(key), readF32(key + 4), readF32(key + 8), 1.0f);
    }
    else
    {
        // Packed keys are decoded against this bone's own scale and offset triples, read from its
        // record.
        const float scale[3] = {readF32(mRecord + L.mScaleOffset), readF32(mRecord + L.mScaleOffset + 4),
                                readF32(mRecord + L.mScaleOffset + 8)};
        const float offset[3] = {readF32(mRecord + L.mTranslationOffsetOffset),
                                 readF32(mRecord + L.mTranslationOffsetOffset + 4),
                                 readF32(mRecord + L.mTranslationOffsetOffset + 8)};
        return AnimationKeys::decodePackedTranslation(readU32(keys + k * 4u), scale, offset);
    }
}

template <const sLayout& L>
sRotationKey tAnimationBone<L>::getRotationKey(uint32_t k) const
{
    const unsigned char* key = mImage + readU32(mRecord + L.mRotationSlotOffset) + k * L.mRotationKeySize;
    if constexpr (L.mRotationKey == eRotationKey::kPacked6)
        return AnimationKeys::decodeRotation6(key);
    else if constexpr (L.mRotationKey == eRotationKey::kPacked8)
        return AnimationKeys::decodeRotation8(key);
    else
        return AnimationKeys::decodeRotationFloats(key);
}

template <const sLayout& L>
sTrackPick tAnimationBone<L>::pickKeys(uint32_t n, uint32_t k, float fraction) const
{
    // The rate is read only when mClampsToEnd is set, so layouts without a rate field never read
    // it.
    if (n == 1 || (L.mClampsToEnd && getRate() == 0))
        return {0, false};
    // Holding the last key here keeps key k + 1 in a mix at most n − 1. For example, n 5 and k 7
    // give key 4 alone.
    if (k >= n - 1)
        return {n - 1, false};
    // Outside 0.6, a fraction below 0.001 uses key k alone: with k 2, fraction 0.0004 gives key 2,
    // while 0.3 mixes keys 2 and 3.
    return {k, L.mClampsToEnd || fraction >= kSnapThreshold};
}

template <const sLayout& L>
void tAnimationBone<L>::getTranslationInternal(uint32_t k, float fraction, cFxVector4* out) const
{
    // Both tracks share k and the fraction but are picked against their own counts, so a shorter
    // track holds its last key while a longer one still moves.
    const sTrackPick pick = pickKeys(getTranslationCount(), k, fraction);
    *out = pick.mMix ? mixTranslations(getTranslationKey(pick.mKey), getTranslationKey(pick.mKey + 1), fraction)
                     : getTranslationKey(pick.mKey);
}

template <const sLayout& L>
void tAnimationBone<L>::getQuaternionAttitudeInternal(uint32_t k, float fraction, cFxQuaternion* out) const
{
    const sTrackPick pick = pickKeys(getRotationCount(), k, fraction);
    *out = pick.mMix ? mixRotations(getRotationKey(pick.mKey), getRotationKey(pick.mKey + 1), fraction)
                     : alone(getRotationKey(pick.mKey));
}

template <const sLayout& L>
void tAnimationBone<L>::getTransform(float duration, float time, cFxQuaternion* rotation,
                                     cFxVector4* translation) const
{
    const uint32_t rate = getRate();
    const float perSecond = static_cast<float>(rate);
    sKeyPosition position = rate == 0 ? sKeyPosition() : truncateFrame(time * perSecond);
    const uint32_t m = std::max(getTranslationCount(), getRotationCount());
    // Near the end, the key is pinned to m − 2 and the fraction is rescaled. Example with rate 30,
    // duration 1, m 20 and time 0.65: frame 19.5 gives key 19; since 21 ≥ 20, the key becomes 18
    // and the fraction 0.5 / 12 ≈ 0.042.
    if (rate != 0 && m >= 2 && position.mKey + 2 >= m)
    {
        position.mKey = m - 2;
        const float divisor = duration * perSecond - static_cast<float>(m - 2);
        // A zero span gives fraction 1, which makes the longer track's sample key m − 1.
        position.mFraction = divisor == 0.0f ? 1.0f : position.mFraction / divisor;
    }
    getTranslationInternal(position.mKey, position.mFraction, translation);
    getQuaternionAttitudeInternal(position.mKey, position.mFraction, rotation);
}

template <const sLayout& L>
typename tAnimationVersion<L>::cBone tAnimationVersion<L>::getBone(unsigned int bone) const
{
    // The slot holds the offset loadVersion wrote, which is mBonesOffset. The caller keeps bone
    // below the header's bone count.
    const unsigned char* records = image() + readU32(image() + kBoneArraySlotOffset);
    return cBone(image(), records + static_cast<uintptr_t>(bone) * L.mBoneSize);
}

template <const sLayout& L>
float tAnimationVersion<L>::keyRate() const
{
    if constexpr (L.mRateInHeader)
        return readF32(image() + kRateOffset);
    else
        return kFixedRate;
}

template <const sLayout& L>
void tAnimationVersion<L>::sample(const cBone& bone, float time, cFxQuaternion* rotation,
                                  cFxVector4* translation) const
{
    // For example, time 0.5 at a rate of 30 gives frame 15 and so key 15.
    if constexpr (L.mClampsToEnd)
        bone.getTransform(getDuration(), time, rotation, translation);
    else
    {
        const sKeyPosition position = snapFrame(time * keyRate());
        bone.getTranslationInternal(position.mKey, position.mFraction, translation);
        bone.getQuaternionAttitudeInternal(position.mKey, position.mFraction, rotation);
    }
}

template <const sLayout& L>
void tAnimationVersion<L>::setAtTime(float time, const unsigned short* boneMap, unsigned int, cFxQuaternion* rotations,
                                     cFxVector4* translations, cFxVector4* scales, cFxBitArray& written)
{
    const unsigned int bones = getNumAnimationBones();
    for (unsigned int i = 0; i < bones; ++i)
    {
        // The map is indexed by clip bone and needs at least getNumAnimationBones() entries.
        const unsigned short t = boneMap[i];
        if (t == 0xFFFF)
            continue;
        const cBone bone = getBone(i);
        sample(bone, time, &rotations[t], &translations[t]);
        // Mixing two unit rotations linearly shortens the result, so each sample is renormalised
        // before it is stored.
        AnimationKeys::normaliseQuaternion(rotations[t]);
        writeScale(scales[t], bone.isMirrored());
        written.setBit(t);
    }
}

template <const sLayout& L>
void tAnimationVersion<L>::blendAtTime(float time, float weight, float existingWeight, const unsigned short* boneMap,
                                       unsigned int, cFxQuaternion* rotations, cFxVector4* translations,
                                       cFxVector4* scales, cFxBitArray& written)
{
    const unsigned int bones = getNumAnimationBones();
    for (unsigned int i = 0; i < bones; ++i)
    {
        const unsigned short t = boneMap[i];
        if (t == 0xFFFF)
            continue;
        const cBone bone = getBone(i);
        cFxQuaternion q;
        cFxVector4 v;
        // The sample goes to locals because the held translation and rotation are still needed for
        // the weighted sum.
        sample(bone, time, &q, &v);

        cFxVector4& held = translations[t];
        held.x = existingWeight * held.x + weight * v.x;
        held.y = existingWeight * held.y + weight * v.y;
        held.z = existingWeight * held.z + weight * v.z;

        cFxQuaternion& r = rotations[t];
        // A negative dot product puts the held rotation on the far side. Negating its weight
        // (existingWeight 0.5 becomes −0.5) makes the mix take the short path. The held
        // translation's w is never written.
        const float d = r.x * q.x + r.y * q.y + r.z * q.z + r.w * q.w;
        const float keep = d < 0.0f ? -existingWeight : existingWeight;
        r.x = keep * r.x + weight * q.x;
        r.y = keep * r.y + weight * q.y;
        r.z = keep * r.z + weight * q.z;
        r.w = keep * r.w + weight * q.w;
        AnimationKeys::normaliseQuaternion(r);

        // Scale is overwritten rather than blended.
        writeScale(scales[t], bone.isMirrored());
        written.setBit(t);
    }
}

template <const sLayout& L>
void tAnimationVersion<L>::getBoneTranslation(unsigned int bone, float time, cFxVector4* out) const
{
    const cBone record = getBone(bone);
    // 0.6 takes the bone's own rate here, without the end clamp.
    const sKeyPosition position = L.mClampsToEnd ? truncateFrame(time * static_cast<float>(record.getRate()))
                                                 : snapFrame(time * keyRate());
    record.getTranslationInternal(position.mKey, position.mFraction, out);
}

template <const sLayout& L>
void tAnimationVersion<L>::getBoneLastFrameTranslation(unsigned int bone, cFxVector4* out) const
{
    const cBone record = getBone(bone);
    // Loading guarantees every track at least one key, so count − 1 is a valid index.
    const cFxVector4 key = record.getTranslationKey(record.getTranslationCount() - 1);
    out->x = key.x;
    out->y = key.y;
    out->z = key.z;
}

template <const sLayout& L>
void tAnimationVersion<L>::getBoneFirstFrameTranslation(unsigned int bone, cFxVector4* out) const
{
    const cFxVector4 key = getBone(bone).getTranslationKey(0);
    out->x = key.x;
    out->y = key.y;
    out->z = key.z;
}

template <const sLayout& L>
template <class tVersion>
tVersion* tAnimationVersion<L>::loadVersion(uintptr_t& cursor, int size)
{
    // The cursor sits just past the 4-byte version word at offset 0, so the image starts 4 bytes
    // earlier.
    unsigned char* image = reinterpret_cast<unsigned char*>(cursor - 4);
    const auto bytes = static_cast<unsigned int>(size);
    if (findLayoutFault(L, image, bytes) != nullptr)
        return nullptr;
    static_assert(sizeof(tVersion) == sizeof(cAnimation), "the version classes add no fields");
    void* block = memory_alloc(sizeof(tVersion), eMemoryTypeMain);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, sizeof(tVersion));
    auto* animation = new (block) tVersion();
    animation->attach(image, bytes);

    // Nothing of the image changes before this point: a refused image stays
    // as the caller gave it. The name is the only C string read from it.
    if (std::memchr(image + kNameOffset, 0, kNameSize) == nullptr)
        image[kNameOffset + kNameSize - 1] = 0;
    AnimationKeys::writeU32(image + kTriggerSlotOffset, 0);
    AnimationKeys::writeU32(image + kBoneArraySlotOffset, L.mBonesOffset);
    const uint32_t bones = readU32(image + kBoneCountOffset);
    // Key arrays follow the records in bone order. Example for 0.2 with two bones, the first
    // holding 3 translations and 5 rotations: the records end at 208, so the first bone's slots
    // are 208 and 220. Its rotations end at 250, and padding makes 252 the second bone's
    // translation slot.
    uint32_t offset = L.mBonesOffset + bones * L.mBoneSize;
    for (uint32_t b = 0; b < bones; ++b)
    {
        unsigned char* record = image + L.mBonesOffset + b * L.mBoneSize;
        const uint32_t rotations = readU32(record + L.mRotationCountOffset);
        AnimationKeys::writeU32(record + L.mTranslationSlotOffset, offset);
        offset += readU32(record + L.mTranslationCountOffset) * L.mTranslationKeySize;
        AnimationKeys::writeU32(record + L.mRotationSlotOffset, offset);
        offset += rotations * L.mRotationKeySize;
        if (L.mPadsOddRotations && (rotations & 1) != 0)
            offset += 2;
    }
    // The cursor is left just past the last key array and any padding.
    cursor = reinterpret_cast<uintptr_t>(image) + offset;
    return animation;
}

// The template members are defined only in this file, so each layout is instantiated here for the
// version classes to use.
template class tAnimationBone<kLayout02>;
template class tAnimationBone<kLayout03>;
template class tAnimationBone<kLayout04>;
template class tAnimationBone<kLayout05>;
template class tAnimationBone<kLayout06>;
template class tAnimationVersion<kLayout02>;
template class tAnimationVersion<kLayout03>;
template class tAnimationVersion<kLayout04>;
template class tAnimationVersion<kLayout05>;
template class tAnimationVersion<kLayout06>;

} // namespace AnimationFormat

// Each load is loadVersion typed to its own class, so the object's dynamic type selects that
// layout's overrides.
cAnimation0* cAnimation0::load(uintptr_t& cursor, int size)
{
    return loadVersion<cAnimation0>(cursor, size);
}

cAnimation1* cAnimation1::load(uintptr_t& cursor, int size)
{
    return loadVersion<cAnimation1>(cursor, size);
}

cAnimation2* cAnimation2::load(uintptr_t& cursor, int size)
{
    return loadVersion<cAnimation2>(cursor, size);
}

cAnimation3* cAnimation3::load(uintptr_t& cursor, int size)
{
    return loadVersion<cAnimation3>(cursor, size);
}

cAnimation2B* cAnimation2B::load(uintptr_t& cursor, int size)
{
    return loadVersion<cAnimation2B>(cursor, size);
}
