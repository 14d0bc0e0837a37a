/*
 * Provides a buffered file object over device handles. cFxFile resolves a logical path to a
 * device, opens a handle there, and keeps its read and write buffers in the compacting heap as
 * handles whose address is looked up again at each use. Reads come first from put-back bytes, then
 * from the read buffer, then from a refill of it through the handle. Writes gather in the write
 * buffer and reach the handle through writePending, which seeks, position queries, put-back and
 * flush call first. Typed writers store little-endian bytes, and the UTF-8 readers decode into
 * 16-bit characters with a fast path over a byte window. init must run first: it creates the
 * shared handle mutex and maps the "os" mount onto the disc device.
 */
#include "foundation/files/file.h"

#include <cstring>

#include "foundation/debug/error.h"
#include "foundation/files/disc_file_system.h"
#include "foundation/files/logical_file_system.h"
#include "foundation/files/physical_file_system.h"
#include "foundation/threads/mutex.h"

cFxFile::cErrorCallbackInterface* cFxFile::mErrorInterface = nullptr;
cFxLogicalFileSystem gFxOSLogicalFileSystem;

namespace
{

cFxCompactingMemoryManager& compacting()
{
    return *cFxCompactingMemoryManager::getIt();
}

template <typename T> void toLittleEndian(T value, std::uint8_t* bytes)
{
    using U = std::make_unsigned_t<T>;
    // The shift works on the unsigned type so that it brings in zeros: an int16 of -2 gives the
    // bytes 0xFE, 0xFF.
    U bits = U(value);
    for (std::size_t i = 0; i < sizeof(T); ++i, bits = U(bits >> 8))
        bytes[i] = std::uint8_t(bits & 0xFF);
}

// Buffers handed to the devices hold whole 32-byte blocks.
int roundToBlocks(int size)
{
    // For example, 100 becomes 128; zero and negative sizes become 0.
    return size <= 0 ? 0 : (size + 31) & ~31;
}

} // namespace

bool cFxFile::init()
{
    cFxFileHandle::clearPool();
    // The mutex is created only once, even when init runs again.
    if (!cFxFileHandle::mMutex)
        cFxFileHandle::mMutex = new cFxMutex;
    return gFxOSLogicalFileSystem.map(cFxName<char>("os"), gFxOSPhysicalFileSystem, cFxPath("@os:"), 0);
}

void cFxFile::shutdown()
{
    gFxOSLogicalFileSystem.unmap();
    delete cFxFileHandle::mMutex;
    cFxFileHandle::mMutex = nullptr;
}

bool cFxFile::getAttrs(const cFxPath& path, sAttrs& attrs)
{
    cFxPhysicalFileSystem* device = nullptr;
    cFxString<char> physical;
    if (!path.makePhysical(device, physical))
        return false;
    return device->getAttrs(physical, attrs);
}

cFxString<char> cFxFile::storedSpelling(const cFxString<char>& given)
{
    const cFxPath path(given);
    cFxPhysicalFileSystem* device = nullptr;
    cFxString<char> physical;
    if (!path.makePhysical(device, physical))
        return given;
    const cFxString<char> stored = device->storedSpelling(physical);
    const cFxString<char> logical = path.asString();
    // rest counts the characters after the mount. With a stored name of 14 characters and rest of
    // 8, the result is the logical path's mount part followed by the stored name's last 8
    // characters.
    const int rest = path.getWithoutFileSystem().length();
    // Only the letter case may differ: the stored name ends in the same
    // number of characters as the logical path's part after its mount.
    if (stored.length() != physical.length() || rest > stored.length() || rest > logical.length())
        return given;
    return logical.substring(0, logical.length() - rest) +
           stored.substring(stored.length() - rest, stored.length());
}

void cFxFile::reportError(const cFxFileHandle* handle, cErrorCallbackInterface::eErrorType type)
{
    if (mErrorInterface)
        mErrorInterface->handleError(handle, type);
}

void* cFxFile::address(FxCompactingHandle handle)
{
    return compacting().getAddress(handle);
}

int cFxFile::bufferSize(FxCompactingHandle handle)
{
    void* block = address(handle);
    // A null address counts as a buffer of 0 bytes, which turns off buffering on that side.
    return block ? int(cFxCompactingMemoryManager::getAllocationSize(block)) : 0;
}

cFxFile::cFxFile()
    : mFileHandle(nullptr), mReadBuffer(0), mReadPosition(0), mReadCount(0), mPutBack{}, mPutBackCount(0),
      mWriteBuffer(0), mWriteCount(0)
{
}

cFxFile::~cFxFile()
{
    close();
}

bool cFxFile::open(const cFxPath& path, int mode, int flags, cFxMemoryHeap* heap, int readBufferSize,
                   int writeBufferSize)
{
    close();
    cFxPhysicalFileSystem* device = nullptr;
    cFxString<char> physical;
    if (!path.makePhysical(device, physical))
    {
        // close has just cleared mFileHandle, so the callback receives a null handle.
        reportError(mFileHandle, cErrorCallbackInterface::kNoFileSystem);
        return false;
    }
    cFxFileHandle* handle = device->open(physical, mode, flags);
    if (!handle)
    {
        reportError(mFileHandle, cErrorCallbackInterface::kOpenFailed);
        close();
        return false;
    }
    // From here the cFxFile owns the handle: close deletes it.
    return attach(*handle, heap, readBufferSize, writeBufferSize);
}

bool cFxFile::attach(cFxFileHandle& handle, cFxMemoryHeap*, int readBufferSize, int writeBufferSize)
{
    close();
    mFileHandle = &handle;
    cFxCompactingMemoryManager& manager = compacting();
    // Allocation and taking the handle form one step against other threads
    // that allocate in the same heap.
    manager.lock();
    // Sizes are rounded up to whole blocks, so a request of 100 bytes allocates 128.
    if (readBufferSize > 0)
        mReadBuffer =
            cFxCompactingMemoryManager::findHandle(manager.allocateAligned(roundToBlocks(readBufferSize)));
    if (writeBufferSize > 0)
        mWriteBuffer =
            cFxCompactingMemoryManager::findHandle(manager.allocateAligned(roundToBlocks(writeBufferSize)));
    manager.unlock();
    // If a requested buffer could not be had, close deletes the handle and any buffer that was
    // allocated, so the caller must not use the handle after a false result.
    if ((readBufferSize > 0 && !mReadBuffer) || (writeBufferSize > 0 && !mWriteBuffer))
    {
        close();
        return false;
    }
    return true;
}

void cFxFile::close()
{
    if (mFileHandle)
    {
        // Pending writes reach the handle before it is closed.
        flush();
        mFileHandle->close();
        delete mFileHandle;
        mFileHandle = nullptr;
    }
    cFxCompactingMemoryManager& manager = compacting();
    manager.lock();
    if (mReadBuffer)
        manager.free(manager.getAddress(mReadBuffer));
    if (mWriteBuffer)
        manager.free(manager.getAddress(mWriteBuffer));
    manager.unlock();
    mReadBuffer = 0;
    mWriteBuffer = 0;
    mReadPosition = 0;
    mReadCount = 0;
    mPutBackCount = 0;
    mWriteCount = 0;
}

void cFxFile::dropReadData()
{
    mReadPosition = 0;
    mReadCount = 0;
}

int cFxFile::refill()
{
    mReadPosition = 0;
    mReadCount = 0;
    // The read fills the whole buffer. On 0 (end) or a negative result (failure) the buffer stays
    // empty.
    int result = mFileHandle->readBytes(address(mReadBuffer), bufferSize(mReadBuffer));
    if (result > 0)
        mReadCount = result;
    return result;
}

int cFxFile::readBytes(void* buffer, int n)
{
    if (!mFileHandle)
        return -1;
    auto* out = static_cast<std::uint8_t*>(buffer);
    int total = 0;
    while (n > 0)
    {
        if (mPutBackCount > 0)
        {
            // Put-back bytes come out first and in the order they were put back, so "ab" followed
            // by "c" reads as a, b, c.
            int take = n < mPutBackCount ? n : mPutBackCount;
            std::memcpy(out, mPutBack, std::size_t(take));
            std::memmove(mPutBack, mPutBack + take, std::size_t(kPutBackSize - take));
            mPutBackCount -= take;
            out += take;
            total += take;
            n -= take;
        }
        else if (mReadCount > 0)
        {
            int take = n < mReadCount ? n : mReadCount;
            std::memcpy(out, static_cast<std::uint8_t*>(address(mReadBuffer)) + mReadPosition,
                        std::size_t(take));
            mReadPosition += take;
            mReadCount -= take;
            out += take;
            total += take;
            n -= take;
        }
        else if (n > bufferSize(mReadBuffer) && (reinterpret_cast<std::uintptr_t>(out) & 31u) == 0 &&
                 (n % 32) == 0)
        {
            // Large aligned requests land straight in the caller's memory.
            int result = mFileHandle->readBytes(out, n);
            if (result < 0)
            {
                reportError(mFileHandle, cErrorCallbackInterface::kReadFailed);
                return -1;
            }
            return total + result;
        }
        else
        {
            int result = refill();
            // At end of file the bytes gathered so far are returned.
            if (result == 0)
                return total;
            if (result < 0)
            {
                reportError(mFileHandle, cErrorCallbackInterface::kReadFailed);
                return -1;
            }
        }
    }
    return total;
}

bool cFxFile::putBackBytes(void* bytes, int n)
{
    if (!mFileHandle || n < 0 || mPutBackCount + n > kPutBackSize)
        return false;
    // Pending writes are sent first; a failed send refuses the put-back.
    if (!writePending())
        return false;
    std::memcpy(mPutBack + mPutBackCount, bytes, std::size_t(n));
    mPutBackCount += n;
    return true;
}

bool cFxFile::readBytesAsync(int offset, void* buffer, int size)
{
    return mFileHandle && mFileHandle->readBytesAsync(offset, buffer, size);
}

bool cFxFile::pollAsync()
{
    return mFileHandle && mFileHandle->pollAsync();
}

bool cFxFile::waitAsync()
{
    return mFileHandle && mFileHandle->waitAsync();
}

bool cFxFile::writePending()
{
    if (mWriteCount == 0)
        return true;
    int count = mWriteCount;
    // On a short write mWriteCount is kept, so the same bytes are sent again on the next call.
    if (mFileHandle->writeBytes(address(mWriteBuffer), count) < count)
        return false;
    mWriteCount = 0;
    return true;
}

int cFxFile::writeBytes(const void* bytes, int n)
{
    if (!mFileHandle)
        return -1;
    // Unread buffered bytes and held put-back bytes are given up: a file is
    // either read or written, and the write lands at the handle's position.
    dropReadData();
    mPutBackCount = 0;
    const auto* in = static_cast<const std::uint8_t*>(bytes);
    int capacity = bufferSize(mWriteBuffer);
    int remaining = n;
    while (remaining > 0)
    {
        if (remaining <= capacity - mWriteCount)
        {
            std::memcpy(static_cast<std::uint8_t*>(address(mWriteBuffer)) + mWriteCount, in,
                        std::size_t(remaining));
            mWriteCount += remaining;
            break;
        }
        if (!writePending())
            return -1;
        // After the flush the data fits into the empty buffer, and the next round copies it.
        if (remaining <= capacity)
            continue;
        if ((reinterpret_cast<std::uintptr_t>(in) & 31u) == 0)
        {
            // Larger than the whole buffer and aligned as the devices need.
            if (mFileHandle->writeBytes(in, remaining) < remaining)
                return -1;
            break;
        }
        // Example with capacity 128, 300 unaligned bytes and an empty buffer: 128 are copied, the
        // next round sends them and copies 128 more, and the last 44 then fit into the buffer.
        if (capacity == 0)
            return -1;
        // Unaligned source: the devices take only aligned memory, so it goes
        // through the write buffer a buffer-full at a time.
        std::memcpy(address(mWriteBuffer), in, std::size_t(capacity));
        mWriteCount = capacity;
        in += capacity;
        remaining -= capacity;
    }
    // Success returns n even when part of it is still held in the buffer.
    return n;
}

bool cFxFile::flush()
{
    if (!mFileHandle)
        return false;
    dropReadData();
    mPutBackCount = 0;
    if (!writePending())
        return false;
    return mFileHandle->flush();
}

bool cFxFile::getCurrentPosition(int& position)
{
    if (!mFileHandle || !writePending())
        return false;
    int handlePosition;
    if (!mFileHandle->getCurrentPosition(handlePosition))
        return false;
    // The logical position lies behind the handle by the bytes held but not yet delivered. With
    // the handle at 256, 50 unread buffered bytes and 2 put-back bytes, the position is 204.
    position = handlePosition - mPutBackCount - mReadCount;
    return true;
}

bool cFxFile::seekHandleTo(int target)
{
    dropReadData();
    // Devices take only positions that are multiples of 4. A target of 10 seeks to 8, refills, and
    // skips 2 buffered bytes; without a read buffer the handle is sent to the target directly.
    int aligned = target & ~3;
    if (target < 0 || aligned == target || bufferSize(mReadBuffer) == 0)
        return mFileHandle->seekFromStart(target);
    if (!mFileHandle->seekFromStart(aligned))
        return false;
    int result = refill();
    if (result < 0)
    {
        reportError(mFileHandle, cErrorCallbackInterface::kReadFailed);
        return false;
    }
    int skip = target - aligned;
    if (skip > mReadCount)
        skip = mReadCount; // beyond the end: the position stays at the end
    mReadPosition += skip;
    mReadCount -= skip;
    return true;
}

// Seeks give up held put-back bytes: they stand for bytes before the current
// position, which a seek leaves behind.
bool cFxFile::seekFromStart(int position)
{
    if (!mFileHandle)
        return false;
    dropReadData();
    mPutBackCount = 0;
    if (!writePending())
        return false;
    return seekHandleTo(position);
}

bool cFxFile::seekFromCurrentPosition(int offset)
{
    if (!mFileHandle || !writePending())
        return false;
    // The put-back bytes sit before the buffered bytes, so dropping them moves the logical
    // position forward by their count; subtracting that count keeps the target the same.
    offset -= mPutBackCount;
    mPutBackCount = 0;
    // A target inside the buffer only moves within it. With mReadPosition 10, mReadCount 50 and
    // offset -4, the position becomes 6 and the count 54.
    if (-mReadPosition <= offset && offset < mReadCount)
    {
        mReadPosition += offset;
        mReadCount -= offset;
        return true;
    }
    // delta is counted from the handle's position: with 50 buffered bytes and an offset of 60, the
    // handle moves 10.
    int delta = offset - mReadCount;
    int handlePosition;
    // An unaligned target goes through seekHandleTo; if the handle's position cannot be read, the
    // device seek is used.
    if (mFileHandle->getCurrentPosition(handlePosition) && ((handlePosition + delta) & 3) != 0)
        return seekHandleTo(handlePosition + delta);
    dropReadData();
    return mFileHandle->seekFromCurrentPosition(delta);
}

bool cFxFile::seekFromEnd(int offset)
{
    if (!mFileHandle)
        return false;
    dropReadData();
    mPutBackCount = 0;
    if (!writePending())
        return false;
    return mFileHandle->seekFromEnd(offset);
}

void cFxFile::readFixed(void* bytes, int n, bool& failed)
{
    // When the buffer holds all n bytes they are copied straight from it. Otherwise the bytes are
    // zeroed and read, and a short read sets failed; failed is never cleared here.
    if (mPutBackCount == 0 && mReadCount >= n)
    {
        std::memcpy(bytes, static_cast<const std::uint8_t*>(address(mReadBuffer)) + mReadPosition,
                    std::size_t(n));
        mReadPosition += n;
        mReadCount -= n;
        return;
    }
    std::memset(bytes, 0, std::size_t(n));
    if (readBytes(bytes, n) != n)
        failed = true;
}

namespace
{

void setBadUtf8(bool& failed)
{
    cFxError::setError(kFxErrorFileBadUtf8);
    failed = true;
}

// Eight bytes copied into a word, each widened to a character in order.
void widenEight(std::uint64_t eight, char16_t* chars)
{
    if constexpr (std::endian::native == std::endian::little)
    {
        // Four bytes into the low bytes of four 16-bit lanes, twice.
        const auto spread = [](std::uint64_t four)
        {
            // The four bytes 11 22 33 44 held as 0x44332211 become 0x0044003300220011, which on a
            // little-endian machine copies to the characters 0x11, 0x22, 0x33, 0x44.
            four = (four | four << 16) & 0x0000FFFF0000FFFFull;
            return (four | four << 8) & 0x00FF00FF00FF00FFull;
        };
        const std::uint64_t low = spread(eight & 0xFFFFFFFFu);
        const std::uint64_t high = spread(eight >> 32);
        std::memcpy(chars, &low, sizeof(low));
        std::memcpy(chars + 4, &high, sizeof(high));
    }
    else
    {
        for (int i = 0; i < 8; ++i)
            chars[i] = char16_t(eight >> (8 * (7 - i)) & 0xFF);
    }
}

// The rest of a sequence whose first byte b0 is not ASCII, its later bytes
// from next(), which sets `failed` when none is left. Malformed input sets
// the error and `failed`; every reader consumes the bytes this takes, and
// after any byte taken while the flag is set the bits gathered so far are
// returned at once.
template <class tNext> char16_t decodeUtf8Tail(std::uint8_t b0, tNext&& next, bool& failed)
{
    if (b0 < 0xE0)
    {
        // Two-byte case: 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9.
        const unsigned value = unsigned(b0 & 0x1F) << 6;
        const std::uint8_t b1 = next();
        if (failed)
            return char16_t(value);
        // A byte below 0x80 where a later byte belongs sets the error, but it is still consumed
        // and its bits are merged.
        if (b1 < 0x80)
            setBadUtf8(failed);
        return char16_t(value | (b1 & 0x3Fu));
    }
    // A 4-byte sequence has no 16-bit unit.
    if (b0 >= 0xF0)
        setBadUtf8(failed);
    // Three-byte case: 0xE2 0x82 0xAC gives 0x2000 + 0x80 + 0x2C = 0x20AC.
    unsigned value = unsigned(b0 & 0x0F) << 12;
    const std::uint8_t b1 = next();
    if (failed)
        return char16_t(value);
    if (b1 < 0x80)
        setBadUtf8(failed);
    value += unsigned(b1 & 0x3F) << 6;
    const std::uint8_t b2 = next();
    if (failed)
        return char16_t(value);
    if (b2 < 0x80)
        setBadUtf8(failed);
    return char16_t(value | (b2 & 0x3Fu));
}

} // namespace

char16_t cFxFile::readUtf8Char(bool& failed)
{
    const std::uint8_t b0 = readUInt8(failed);
    if (failed)
        return 0;
    if (b0 < 0x80)
        return b0;
    return decodeUtf8Tail(
        b0, [&] { return readUInt8(failed); }, failed);
}

int cFxFile::readUtf8Chars(char16_t* chars, int count, bool& failed)
{
    if (failed)
    {
        // As readUtf8Char with the flag already set: one byte, no character;
        // no call, no byte.
        if (count > 0)
            readUInt8(failed);
        return 0;
    }
    // Straight from the window while a whole sequence is sure to be there;
    // each malformed case consumes the bytes readUtf8Char would have.
    int done = 0;
    const std::uint8_t* at = mWindow;
    const std::uint8_t* const end = mWindowEnd;
    // The fast path decodes straight from the bytes between mWindow and mWindowEnd, without
    // copying them.
    while (done < count && at != end)
    {
        // Eight ASCII bytes at a time while they last.
        while (count - done >= 8 && end - at >= 8)
        {
            std::uint64_t eight;
            std::memcpy(&eight, at, sizeof(eight));
            // Any byte with its top bit set ends the eight-byte run, and decoding goes on one byte
            // at a time.
            if ((eight & 0x8080808080808080ull) != 0)
                break;
            widenEight(eight, chars + done);
            done += 8;
            at += 8;
        }
        if (done == count || at == end)
            break;
        const std::uint8_t b0 = *at;
        if (b0 < 0x80)
        {
            chars[done++] = b0;
            ++at;
            continue;
        }
        // Room for the longest sequence: the window cannot run out inside.
        if (end - at < 3)
            break;
        ++at;
        const char16_t c = decodeUtf8Tail(
            b0, [&] { return *at++; }, failed);
        if (failed)
            break;
        chars[done++] = c;
    }
    // The window moves past the bytes consumed before the rest is read from the file.
    mWindow = at;
    if (failed || done == count)
        return done;
    return done + readUtf8CharsThroughReads(chars + done, count - done, failed);
}

int cFxFile::readUtf8CharsThroughReads(char16_t* chars, int count, bool& failed)
{
    std::uint8_t run[256];
    int got = 0;
    int at = 0;
    // A sequence's later bytes come from the run while it lasts, then from
    // the file one by one (a sequence split across two runs is rare).
    auto next = [&]() -> std::uint8_t { return at < got ? run[at++] : readUInt8(failed); };
    int done = 0;
    while (done < count)
    {
        // No more bytes are asked for than characters are still wanted, since each character takes
        // at least one byte; later bytes of a sequence that does not fit are pulled through next.
        const int want = count - done < int(sizeof(run)) ? count - done : int(sizeof(run));
        got = readBytes(run, want);
        // A failed read counts as no bytes, which ends the call below with failed set.
        if (got < 0)
            got = 0;
        at = 0;
        while (at < got)
        {
            const std::uint8_t b0 = run[at++];
            if (b0 < 0x80)
            {
                chars[done++] = b0;
                continue;
            }
            const char16_t value = decodeUtf8Tail(b0, next, failed);
            if (failed)
            {
                // The run's unread bytes go back to the file: with 256 bytes read and 40 used, the
                // position moves back 216.
                if (got > at)
                    seekFromCurrentPosition(at - got);
                return done;
            }
            chars[done++] = value;
        }
        // A short run means the file ended; the bytes that did arrive are decoded before failed is
        // set.
        if (got < want)
        {
            failed = true;
            return done;
        }
    }
    return done;
}

namespace
{

template <typename T> bool writeValue(cFxFile& file, T value)
{
    std::uint8_t bytes[sizeof(T)];
    toLittleEndian(value, bytes);
    // Success means all sizeof(T) bytes were taken, possibly only into the write buffer.
    return file.writeBytes(bytes, int(sizeof(T))) == int(sizeof(T));
}

} // namespace

bool cFxFile::writeInt8(signed char value)
{
    return writeValue(*this, value);
}

bool cFxFile::writeUInt8(unsigned char value)
{
    return writeValue(*this, value);
}

bool cFxFile::writeInt16(short value)
{
    return writeValue(*this, value);
}

bool cFxFile::writeUInt16(unsigned short value)
{
    return writeValue(*this, value);
}

bool cFxFile::writeInt32(int value)
{
    return writeValue(*this, value);
}

bool cFxFile::writeUInt32(unsigned int value)
{
    return writeValue(*this, value);
}

bool cFxFile::writeInt64(long long value)
{
    return writeValue(*this, value);
}

bool cFxFile::writeUInt64(unsigned long long value)
{
    return writeValue(*this, value);
}

bool cFxFile::writeFloat32(float value)
{
    // Floats are stored as their raw bit pattern, in little-endian order.
    return writeValue(*this, std::bit_cast<std::uint32_t>(value));
}

bool cFxFile::writeFloat64(double value)
{
    return writeValue(*this, std::bit_cast<std::uint64_t>(value));
}

bool cFxFile::writeAsciiChar(char value)
{
    return writeValue(*this, value);
}

bool cFxFile::writeUtf8Char(char16_t value)
{
    unsigned c = value;
    std::uint8_t bytes[3];
    int n;
    // 1, 2 or 3 bytes by the value's size: 0xE9 is written as 0xC3 0xA9.
    if (c < 0x80)
    {
        bytes[0] = std::uint8_t(c);
        n = 1;
    }
    else if (c < 0x800)
    {
        bytes[0] = std::uint8_t(0xC0 | (c >> 6));
        bytes[1] = std::uint8_t(0x80 | (c & 0x3F));
        n = 2;
    }
    else
    {
        bytes[0] = std::uint8_t(0xE0 | ((c >> 12) & 0x0F));
        bytes[1] = std::uint8_t(0x80 | ((c >> 6) & 0x3F));
        bytes[2] = std::uint8_t(0x80 | (c & 0x3F));
        n = 3;
    }
    return writeBytes(bytes, n) == n;
}
