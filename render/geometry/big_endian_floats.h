// Floats as vertex blocks hold them for the graphics processor: big-endian,
// at any address.
#pragma once

#include <cstdint>
#include <cstring>

inline float hcLoadBigEndianFloat(const void* p)
{
    const auto* b = static_cast<const uint8_t*>(p);
    const uint32_t bits = uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | b[3];
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline void hcStoreBigEndianFloat(void* p, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    auto* b = static_cast<uint8_t*>(p);
    b[0] = static_cast<uint8_t>(bits >> 24);
    b[1] = static_cast<uint8_t>(bits >> 16);
    b[2] = static_cast<uint8_t>(bits >> 8);
    b[3] = static_cast<uint8_t>(bits);
}
