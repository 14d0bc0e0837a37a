// Reading the fields and decoding the keys of an animation image. The image
// is little-endian and its arrays are not aligned (a 0.5 bone's padding
// leaves the next bone's 4-byte keys 2 bytes off), so every field is read
// bytewise.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector4.h"

namespace AnimationKeys
{

static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);

inline uint16_t readU16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t readU32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline float readF32(const unsigned char* p)
{
    return std::bit_cast<float>(readU32(p));
}

inline void writeU32(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Quantisation steps of the packed rotation components.
inline constexpr float kQuarterStep = 6.103515625e-05f; // 1 / 16384
inline constexpr float kHalfStep = 3.0517578125e-05f;   // 1 / 32768
inline constexpr float kWMultipliers[2] = {1.0f, -1.0f};

// One rotation key: the stored rotation and whether a sample taken from it
// is negated.
struct sRotationKey
{
    cFxQuaternion mRotation;
    bool mNegate = false;
};

// Three 16-bit words a, b, c: x and the sign of w in a, y and the negate
// flag in b, z in c; w is rebuilt from the unit length (0 when x, y and z
// are already longer than 1).
inline sRotationKey decodeRotation6(const unsigned char* p)
{
    const uint16_t a = readU16(p);
    const uint16_t b = readU16(p + 2);
    const uint16_t c = readU16(p + 4);
    sRotationKey key;
    cFxQuaternion& q = key.mRotation;
    q.x = static_cast<float>(static_cast<int>(a & 0x7FFF) - 16384) * kQuarterStep;
    q.y = static_cast<float>(static_cast<int>(b & 0x7FFF) - 16384) * kQuarterStep;
    q.z = static_cast<float>(static_cast<int>(c) - 32768) * kHalfStep;
    const float s = 1.0f - q.x * q.x - q.y * q.y - q.z * q.z;
    q.w = (s < 0.0f ? 0.0f : fastSqrtf(s)) * kWMultipliers[a >> 15];
    key.mNegate = (b >> 15) != 0;
    return key;
}

// Four 16-bit words x, y, z, w; bit 0 of w is the negate flag.
inline sRotationKey decodeRotation8(const unsigned char* p)
{
    const uint16_t w = readU16(p + 6);
    sRotationKey key;
    cFxQuaternion& q = key.mRotation;
    q.x = static_cast<float>(static_cast<int>(readU16(p)) - 32768) * kHalfStep;
    q.y = static_cast<float>(static_cast<int>(readU16(p + 2)) - 32768) * kHalfStep;
    q.z = static_cast<float>(static_cast<int>(readU16(p + 4)) - 32768) * kHalfStep;
    q.w = static_cast<float>(static_cast<int>(w & 0xFFFE) - 32768) * kHalfStep;
    key.mNegate = (w & 1) != 0;
    return key;
}

// Four floats and a flag byte (non-zero: negate).
inline sRotationKey decodeRotationFloats(const unsigned char* p)
{
    sRotationKey key;
    key.mRotation.x = readF32(p);
    key.mRotation.y = readF32(p + 4);
    key.mRotation.z = readF32(p + 8);
    key.mRotation.w = readF32(p + 12);
    key.mNegate = p[16] != 0;
    return key;
}

// 11, 11 and 10 bits from the top of the word, each offset + q · scale.
inline cFxVector4 decodePackedTranslation(uint32_t v, const float scale[3], const float offset[3])
{
    return cFxVector4(offset[0] + static_cast<float>(v >> 21) * scale[0],
                      offset[1] + static_cast<float>((v >> 10) & 0x7FF) * scale[1],
                      offset[2] + static_cast<float>(v & 0x3FF) * scale[2], 1.0f);
}

// Unit length; a rotation too short to scale is the identity rotation.
inline void normaliseQuaternion(cFxQuaternion& q)
{
    const float sum = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (sum <= kFxSmallestSquaredLength)
    {
        q.x = q.y = q.z = 0.0f;
        q.w = 1.0f;
        return;
    }
    const float r = 1.0f / fastSqrtf(sum);
    q.x *= r;
    q.y *= r;
    q.z *= r;
    q.w *= r;
}

} // namespace AnimationKeys
