// A cFxFile over bytes in memory: the object streams write into it and read
// from it, with the put-back the XML reader relies on and the seeks the
// binary writer uses to fill in sizes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

#include "foundation/files/file.h"

namespace Asset
{

class cMemoryFile : public cFxFile
{
public:
    cMemoryFile() = default;
    explicit cMemoryFile(std::vector<uint8_t> bytes) : mBytes(std::move(bytes)) {}

    const std::vector<uint8_t>& getBytes() const { return mBytes; }

    int readBytes(void* buffer, int n) override
    {
        uint8_t* out = static_cast<uint8_t*>(buffer);
        int done = 0;
        while (done < n && !mPutBack.empty())
        {
            out[done++] = mPutBack.front();
            mPutBack.pop_front();
        }
        const size_t available = mPosition < mBytes.size() ? mBytes.size() - mPosition : 0;
        const size_t take = n > done ? std::min<size_t>(available, size_t(n - done)) : 0;
        if (take > 0)
            std::memcpy(out + done, mBytes.data() + mPosition, take);
        mPosition += take;
        return done + int(take);
    }
    bool putBackBytes(void* bytes, int n) override
    {
        if (n < 0 || int(mPutBack.size()) + n > kPutBackSize)
            return false;
        const uint8_t* in = static_cast<const uint8_t*>(bytes);
        mPutBack.insert(mPutBack.begin(), in, in + n);
        return true;
    }
    int writeBytes(const void* bytes, int n) override
    {
        if (n <= 0)
            return 0;
        mPutBack.clear();
        if (mPosition + size_t(n) > mBytes.size())
            mBytes.resize(mPosition + size_t(n));
        std::memcpy(mBytes.data() + mPosition, bytes, size_t(n));
        mPosition += size_t(n);
        return n;
    }
    bool getCurrentPosition(int& position) override
    {
        position = int(mPosition) - int(mPutBack.size());
        return true;
    }
    bool seekFromStart(int position) override { return seekTo(position); }
    bool seekFromCurrentPosition(int offset) override
    {
        int position = 0;
        getCurrentPosition(position);
        return seekTo(static_cast<long long>(position) + offset);
    }
    bool seekFromEnd(int offset) override { return seekTo(static_cast<long long>(mBytes.size()) + offset); }
    void close() override {}

private:
    bool seekTo(long long position)
    {
        if (position < 0 || position > static_cast<long long>(mBytes.size()))
            return false;
        mPutBack.clear();
        mPosition = size_t(position);
        return true;
    }

    std::vector<uint8_t> mBytes;
    size_t mPosition = 0;
    std::deque<uint8_t> mPutBack;
};

} // namespace Asset
