/*
 * Serves file reads, writes, put-back and seeks from a growable byte vector. Each call first folds
 * what the base class's typed readers consumed through the window back into mPosition. It then
 * works on mPosition and the put-back bytes and reopens the window. The window stays closed while
 * any put-back byte is held, so those bytes are read first.
 */
#include "foundation/files/memory_file.h"

#include <algorithm>
#include <cstring>

cFxMemoryFile::cFxMemoryFile(std::vector<std::uint8_t> bytes) : mBytes(std::move(bytes))
{
    openWindow();
}

cFxMemoryFile::cFxMemoryFile(const void* data, std::size_t size)
    : mBytes(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + size)
{
    openWindow();
}

void cFxMemoryFile::takePositionFromWindow()
{
    // The window pointer has moved past the bytes the typed readers took, so its offset from the
    // start of the data is the real position.
    if (isWindowOpen())
        mPosition = std::size_t(mWindow - mBytes.data());
    clearWindow();
}

void cFxMemoryFile::openWindow()
{
    // With put-back bytes held, the window stays closed so that they are read first. At the end of
    // the data the window opens as an empty range.
    if (mPutBackCount == 0 && !mBytes.empty())
        setWindow(mBytes.data() + mPosition, mBytes.data() + mBytes.size());
    else
        clearWindow();
}

int cFxMemoryFile::readBytes(void* buffer, int n)
{
    if (n <= 0)
        return 0;
    takePositionFromWindow();
    auto* out = static_cast<std::uint8_t*>(buffer);
    // Held bytes come first: with 3 held and n = 5, 3 are copied from the put-back buffer and the
    // other 2 from the data at mPosition.
    const int fromPutBack = std::min(n, mPutBackCount);
    std::memcpy(out, mPutBack, std::size_t(fromPutBack));
    std::memmove(mPutBack, mPutBack + fromPutBack, std::size_t(mPutBackCount - fromPutBack));
    mPutBackCount -= fromPutBack;
    const std::size_t take = std::min(mBytes.size() - mPosition, std::size_t(n - fromPutBack));
    if (take > 0)
        std::memcpy(out + fromPutBack, mBytes.data() + mPosition, take);
    mPosition += take;
    openWindow();
    return fromPutBack + int(take);
}

bool cFxMemoryFile::putBackBytes(void* bytes, int n)
{
    // A negative count, or one that would overflow the buffer, is refused with nothing changed.
    if (n < 0 || mPutBackCount + n > kPutBackSize)
        return false;
    takePositionFromWindow();
    std::memcpy(mPutBack + mPutBackCount, bytes, std::size_t(n));
    mPutBackCount += n;
    openWindow();
    return true;
}

int cFxMemoryFile::writeBytes(const void* bytes, int n)
{
    takePositionFromWindow();
    mPutBackCount = 0;
    if (n > 0)
    {
        if (mPosition + std::size_t(n) > mBytes.size())
            mBytes.resize(mPosition + std::size_t(n));
        std::memcpy(mBytes.data() + mPosition, bytes, std::size_t(n));
        mPosition += std::size_t(n);
    }
    openWindow();
    return n > 0 ? n : 0;
}

bool cFxMemoryFile::getCurrentPosition(int& position)
{
    const std::size_t at = isWindowOpen() ? std::size_t(mWindow - mBytes.data()) : mPosition;
    // Held put-back bytes count as lying before the position: at offset 10 with 2 held, the result
    // is 8.
    position = int(at) - mPutBackCount;
    return true;
}

bool cFxMemoryFile::seekFromStart(int position)
{
    return seekTo(position);
}

bool cFxMemoryFile::seekFromCurrentPosition(int offset)
{
    int position = 0;
    getCurrentPosition(position);
    return seekTo(static_cast<long long>(position) + offset);
}

bool cFxMemoryFile::seekFromEnd(int offset)
{
    return seekTo(static_cast<long long>(mBytes.size()) + offset);
}

bool cFxMemoryFile::seekTo(long long position)
{
    if (position < 0 || position > static_cast<long long>(mBytes.size()))
        return false;
    takePositionFromWindow();
    mPutBackCount = 0;
    mPosition = std::size_t(position);
    openWindow();
    return true;
}
