#pragma once

// A cFxFile over bytes in memory, for the object-stream tests and the fuzz
// target: reads, writes, put-back and seeks work as on a device, without the
// file layer. Seeks beyond the end fail, as a strict device's would.

#include <algorithm>
#include <cstring>
#include <deque>
#include <vector>

#include "foundation/files/file.h"

class cMemoryFile : public cFxFile
{
public:
    cMemoryFile() = default;
    explicit cMemoryFile(std::vector<unsigned char> bytes) : mBytes(std::move(bytes)) {}
    cMemoryFile(const unsigned char* data, std::size_t size) : mBytes(data, data + size) {}

    const std::vector<unsigned char>& getBytes() const { return mBytes; }
    // The count of every putBackBytes call, in order.
    const std::vector<int>& getPutBacks() const { return mPutBacks; }

    int readBytes(void* buffer, int n) override
    {
        unsigned char* out = static_cast<unsigned char*>(buffer);
        // The streams read a field at a time: copy those few bytes directly
        // so the double costs the loader little beside what it measures.
        if (mPutBack.empty() && n > 0 && n <= 8 && mPosition + std::size_t(n) <= mBytes.size())
        {
            const unsigned char* in = mBytes.data() + mPosition;
            for (int i = 0; i < n; ++i)
                out[i] = in[i];
            mPosition += std::size_t(n);
            return n;
        }
        int done = 0;
        while (done < n && !mPutBack.empty())
        {
            out[done++] = mPutBack.front();
            mPutBack.pop_front();
        }
        const std::size_t available = mPosition < mBytes.size() ? mBytes.size() - mPosition : 0;
        const std::size_t take = std::min<std::size_t>(available, std::size_t(n - done));
        if (take > 0)
            std::memcpy(out + done, mBytes.data() + mPosition, take);
        mPosition += take;
        return done + int(take);
    }

    bool putBackBytes(void* bytes, int n) override
    {
        mPutBacks.push_back(n);
        if (n < 0 || int(mPutBack.size()) + n > kPutBackSize)
            return false;
        const unsigned char* in = static_cast<const unsigned char*>(bytes);
        mPutBack.insert(mPutBack.begin(), in, in + n);
        return true;
    }

    int writeBytes(const void* bytes, int n) override
    {
        mPutBack.clear();
        if (mPosition + std::size_t(n) > mBytes.size())
            mBytes.resize(mPosition + std::size_t(n));
        std::memcpy(mBytes.data() + mPosition, bytes, std::size_t(n));
        mPosition += std::size_t(n);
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
        mPosition = std::size_t(position);
        return true;
    }

    std::vector<unsigned char> mBytes;
    std::size_t mPosition = 0;
    std::deque<unsigned char> mPutBack;
    std::vector<int> mPutBacks;
};
