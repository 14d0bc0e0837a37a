// The bytes of one fuzz input read as a harness's choices, front to back, so
// that a target builds with any compiler (the replay build's gcc among them).
// Once the bytes run out every read gives its range's lowest value (false,
// the first item, an empty string), so any input, the empty one included,
// decodes to something whole.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

class cFuzzInput
{
public:
    cFuzzInput(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}

    std::size_t remaining() const { return mSize - mAt; }

    // An integer from lowest to highest, both included: as many bytes as the
    // range needs, little-endian, taken modulo the range's size.
    template <class T> T readInRange(T lowest, T highest)
    {
        static_assert(std::is_integral_v<T>);
        using tUnsigned = std::make_unsigned_t<T>;
        const std::uint64_t range = std::uint64_t(tUnsigned(highest) - tUnsigned(lowest));
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64 && (range >> shift) != 0 && mAt < mSize; shift += 8)
            value |= std::uint64_t(mData[mAt++]) << shift;
        if (range != UINT64_MAX)
            value %= range + 1;
        return T(tUnsigned(tUnsigned(lowest) + tUnsigned(value)));
    }

    bool readBool() { return readInRange<int>(0, 1) != 0; }

    // Any float, from four bytes taken as its bits: NaN, the infinities and
    // subnormal numbers included.
    float readFloat()
    {
        std::uint32_t bits = 0;
        for (int shift = 0; shift < 32 && mAt < mSize; shift += 8)
            bits |= std::uint32_t(mData[mAt++]) << shift;
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }

    // Any finite float (a non-finite one reads as 0).
    float readFiniteFloat()
    {
        const float value = readFloat();
        return std::isfinite(value) ? value : 0.0f;
    }

    // A finite float from lowest to highest.
    float readFloatInRange(float lowest, float highest)
    {
        const double fraction = double(readInRange<std::uint32_t>(0, UINT32_MAX)) / double(UINT32_MAX);
        return float(double(lowest) + (double(highest) - double(lowest)) * fraction);
    }

    // Up to maxLength bytes, any values, a length first.
    std::string readString(std::size_t maxLength)
    {
        const std::size_t length = readInRange<std::size_t>(0, maxLength);
        const std::size_t taken = length < remaining() ? length : remaining();
        std::string text(reinterpret_cast<const char*>(mData + mAt), taken);
        mAt += taken;
        return text;
    }

    template <class T, std::size_t kCount> const T& pick(const T (&items)[kCount])
    {
        return items[readInRange<std::size_t>(0, kCount - 1)];
    }

private:
    const std::uint8_t* mData;
    std::size_t mSize;
    std::size_t mAt = 0;
};
