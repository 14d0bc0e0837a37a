// Little-endian fields read one at a time from a byte range, never past its
// end: a read that does not fit fails, and so does every read after it.
// Internal to platform/audio.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace snd
{

class cByteReader
{
public:
    cByteReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    bool ok() const { return mOk; }
    size_t position() const { return mPosition; }
    size_t remaining() const { return mOk ? mSize - mPosition : 0; }
    const uint8_t* here() const { return mData + mPosition; }

    bool skip(size_t count)
    {
        if (!take(count))
            return false;
        mPosition += count;
        return true;
    }
    bool bytes(void* out, size_t count)
    {
        if (!take(count))
            return false;
        std::memcpy(out, mData + mPosition, count);
        mPosition += count;
        return true;
    }
    bool u16(uint16_t& value)
    {
        uint8_t b[2];
        if (!bytes(b, 2))
            return false;
        value = static_cast<uint16_t>(b[0] | b[1] << 8);
        return true;
    }
    bool u32(uint32_t& value)
    {
        uint8_t b[4];
        if (!bytes(b, 4))
            return false;
        value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        return true;
    }
    bool i32(int& value)
    {
        uint32_t raw;
        if (!u32(raw))
            return false;
        value = static_cast<int>(raw);
        return true;
    }
    bool f32(float& value)
    {
        uint32_t raw;
        if (!u32(raw))
            return false;
        std::memcpy(&value, &raw, 4);
        return true;
    }
    // A length-prefixed string whose length counts its terminating 0. A
    // length of 0, one past the end, or a last byte that is not 0 fails.
    bool string(const char*& text, uint32_t& length)
    {
        uint32_t stored;
        if (!u32(stored))
            return false;
        if (stored == 0 || !take(stored) || mData[mPosition + stored - 1] != 0)
            return fail();
        text = reinterpret_cast<const char*>(mData + mPosition);
        length = stored - 1;
        mPosition += stored;
        return true;
    }
    bool fail()
    {
        mOk = false;
        return false;
    }

private:
    bool take(size_t count)
    {
        if (!mOk || count > mSize - mPosition)
            return fail();
        return true;
    }

    const uint8_t* mData;
    size_t mSize;
    size_t mPosition = 0;
    bool mOk = true;
};

} // namespace snd
