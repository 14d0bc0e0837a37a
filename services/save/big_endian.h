// Big-endian numbers at byte addresses: the save file and the profile image
// keep the console's byte order on every host.
#pragma once

#include <cstdint>
#include <cstring>

namespace LoadSave
{

inline std::uint32_t loadBig32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

inline void storeBig32(std::uint8_t* p, std::uint32_t value)
{
    p[0] = std::uint8_t(value >> 24);
    p[1] = std::uint8_t(value >> 16);
    p[2] = std::uint8_t(value >> 8);
    p[3] = std::uint8_t(value);
}

inline float loadBigFloat(const std::uint8_t* p)
{
    const std::uint32_t bits = loadBig32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline void storeBigFloat(std::uint8_t* p, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    storeBig32(p, bits);
}

} // namespace LoadSave
