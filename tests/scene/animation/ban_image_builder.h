// Hand-built animation images for the tests: every field written as the
// file holds it, keys given as their raw words.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace bantest
{

// The versions build tells apart by exact float comparison; 0.4 matches none of its tests, so it
// takes 32-byte names, no bone rate and packed keys of three words.
inline constexpr float kVersions[] = {0.2f, 0.3f, 0.4f, 0.5f, 0.6f};

// A rotation key of a 0.3 image: build writes the four floats, the negate byte and three zero
// bytes, 20 bytes per key.
struct sFloatRotation
{
    float x, y, z, w;
    uint8_t negate;
};

// One bone's header values and keys; a 0.3 image writes only the float vectors, and every other
// version writes only translations and rotations.
struct sBone
{
    std::string name;
    // Written only in 0.6 images, right after the bone's name.
    uint32_t rate = 0;                        // 0.6
    // Written as four single bytes closing the bone header, after scale and offset.
    std::array<uint8_t, 4> flags = {0, 0, 0, 0};
    std::array<float, 3> scale = {1.0f, 1.0f, 1.0f};
    std::array<float, 3> offset = {0.0f, 0.0f, 0.0f};
    std::vector<uint32_t> translations;              // packed words
    std::vector<std::array<float, 3>> floatTranslations; // 0.3
    // Each key is written as four 16-bit words in 0.5 images and three elsewhere.
    std::vector<std::array<uint16_t, 4>> rotations;  // 6-byte keys use the first three words
    std::vector<sFloatRotation> floatRotations;       // 0.3
};

struct sImage
{
    // build compares this by exact equality, so a version outside kVersions still builds, with the
    // layout of whichever version checks it does not match.
    float version = 0.6f;
    std::string name = "clip";
    float duration = 1.0f;
    uint32_t flags = 0;
    // Written only in 0.3 images, after flags.
    float rate = 30.0f; // 0.3
    // What the file holds in the trigger, bone-array and key slots.
    uint32_t slotFill = 0;
    std::vector<sBone> bones;
};

// Puts qx from bit 21 up, qy in bits 10 to 20 and qz in bits 0 to 9, with no masking, so qy above
// 2047 or qz above 1023 spills into the next field; (4, 8, 0) gives 4·2²¹ + 8·2¹⁰ = 8396800.
inline uint32_t packTranslation(uint32_t qx, uint32_t qy, uint32_t qz)
{
    return (qx << 21) | (qy << 10) | qz;
}

// The 6-byte key of the identity rotation.
inline std::array<uint16_t, 4> identity6()
{
    return {16384, 16384, 32768, 0};
}

// Appends values little-endian, each wider writer built from the narrower one, so u32(0x11223344)
// appends 44 33 22 11.
class cBytes
{
public:
    void u8(uint8_t v) { mBytes.push_back(v); }
    void u16(uint16_t v)
    {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v)
    {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    // Writes the float's IEEE bit pattern, so 1.0f becomes 00 00 80 3F.
    void f32(float v) { u32(std::bit_cast<uint32_t>(v)); }
    // Writes exactly field bytes: a longer string is cut and a shorter one is zero-filled, so a
    // string as long as the field has no terminator.
    void text(const std::string& s, std::size_t field)
    {
        for (std::size_t i = 0; i < field; ++i)
            u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
    }
    std::vector<unsigned char> mBytes;
};

// Lays out the image header, then every bone header, then every bone's keys, in the same bone
// order; in 0.6 the header is 88 bytes and each bone header 80.
inline std::vector<unsigned char> build(const sImage& image)
{
    const bool v02 = image.version == 0.2f;
    const bool v03 = image.version == 0.3f;
    const bool v05 = image.version == 0.5f;
    const bool v06 = image.version == 0.6f;
    cBytes out;
    out.f32(image.version);
    out.u32(image.slotFill);
    out.text(image.name, 64);
    out.f32(image.duration);
    out.u32(static_cast<uint32_t>(image.bones.size()));
    out.u32(image.slotFill);
    out.u32(image.flags);
    if (v03)
        out.f32(image.rate);
    for (const sBone& bone : image.bones)
    {
        // A name longer than the field is cut, at 16 characters in 0.2 and at 32 otherwise.
        out.text(bone.name, v02 ? 16 : 32);
        if (v06)
            out.u32(bone.rate);
        // The counts come from the same vectors the key pass writes, so the header always agrees
        // with the data that follows.
        out.u32(static_cast<uint32_t>(v03 ? bone.floatTranslations.size() : bone.translations.size()));
        out.u32(static_cast<uint32_t>(v03 ? bone.floatRotations.size() : bone.rotations.size()));
        out.u32(image.slotFill);
        out.u32(image.slotFill);
        for (float s : bone.scale)
            out.f32(s);
        for (float o : bone.offset)
            out.f32(o);
        for (uint8_t f : bone.flags)
            out.u8(f);
    }
    // Keys follow all bone headers rather than each header.
    for (const sBone& bone : image.bones)
    {
        if (v03)
        {
            for (const auto& t : bone.floatTranslations)
                for (float v : t)
                    out.f32(v);
            for (const sFloatRotation& r : bone.floatRotations)
            {
                out.f32(r.x);
                out.f32(r.y);
                out.f32(r.z);
                out.f32(r.w);
                out.u8(r.negate);
                out.u8(0);
                out.u8(0);
                out.u8(0);
            }
            continue;
        }
        for (uint32_t t : bone.translations)
            out.u32(t);
        // Each key's words go out in the order stored: all four in 0.5, the first three elsewhere.
        for (const auto& r : bone.rotations)
            for (int w = 0; w < (v05 ? 4 : 3); ++w)
                out.u16(r[w]);
        // An odd number of keys gets one zero word; a single 6-byte key takes 6 + 2 = 8 bytes.
        if (bone.rotations.size() % 2 != 0)
            out.u16(0);
    }
    return out.mBytes;
}

// A bone of one identity key and one translation key in any version.
inline sBone stillBone(const std::string& name, float imageVersion)
{
    sBone bone;
    bone.name = name;
    bone.rate = 30;
    // A 0.3 bone takes a zero float translation and the rotation (0, 0, 0, 1) with negate 0.
    if (imageVersion == 0.3f)
    {
        bone.floatTranslations = {{0.0f, 0.0f, 0.0f}};
        bone.floatRotations = {{0.0f, 0.0f, 0.0f, 1.0f, 0}};
    }
    else
    {
        bone.translations = {0};
        // 0.5 images take a four-word key; every other packed version takes identity6.
        bone.rotations = {imageVersion == 0.5f ? std::array<uint16_t, 4>{32768, 32768, 32768, 65534} : identity6()};
    }
    return bone;
}

} // namespace bantest
