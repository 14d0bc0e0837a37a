#pragma once

// The buffered file through which the engine reads all its data. A file is
// opened by logical path; the path's mount names the physical file system,
// which opens the file and hands back a handle from the pool. The file puts a
// read buffer and a write buffer (32-byte aligned blocks of the compacting
// heap) in front of the handle, keeps up to 8 put-back bytes, and offers typed
// readers and writers for the little-endian values of the engine's files.
//
// Logical position = handle position - read count - put-back count (after
// pending writes have been passed to the handle). A file is used by one
// thread at a time.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/files/file_handle.h"
#include "foundation/files/path.h"
#include "foundation/memory/compacting/compacting_memory.h"

class cFxMemoryHeap;
class cFxLogicalFileSystem;

// Converts in place a value copied raw from a little-endian file into the
// host's byte order.
template <typename T> inline void FxEndianLittleSwapInPlace(T& value)
{
    if constexpr (std::endian::native == std::endian::big)
    {
        auto* bytes = reinterpret_cast<unsigned char*>(&value);
        for (std::size_t i = 0; i < sizeof(T) / 2; ++i)
        {
            unsigned char b = bytes[i];
            bytes[i] = bytes[sizeof(T) - 1 - i];
            bytes[sizeof(T) - 1 - i] = b;
        }
    }
}

class cFxFile
{
public:
    // Attributes of a file, as a physical file system reports them.
    struct sAttrs
    {
        std::int32_t mSize;
        // 0 from the disc; from the flash memory 1 = exists, plus 2 = directory.
        std::int32_t mFlags;
        // The disc sets them all to 0xFF; the flash memory leaves them alone.
        std::uint8_t mReserved[24];
    };

    // The game's answer to a file error: 0 asks the waiting operation to
    // retry, nonzero to give up (only the disc's waits act on the answer).
    class cErrorCallbackInterface
    {
    public:
        enum eErrorType
        {
            kOpenFailed = 0,    // a file could not be opened
            kReadFailed = 1,    // a read failed
            kNoFileSystem = 2,  // the path maps to no file system
            kDriveNotReady = 3, // reported by the disc while it waits for the drive
        };

        virtual int handleError(const cFxFileHandle* handle, eErrorType type) = 0;
        virtual ~cErrorCallbackInterface() = default;
    };

    // Open modes.
    static constexpr int kModeRead = 1;
    static constexpr int kModeWrite = 2;
    static constexpr int kModeCreate = 8;

    static constexpr int kPutBackSize = 8;

    // The file layer's start-up: clears the handle pool, creates its mutex and
    // maps the mount "os" onto the disc. Returns the mapping's result.
    static bool init();
    static void shutdown();

    static void setErrorInterface(cErrorCallbackInterface* errorInterface)
    {
        mErrorInterface = errorInterface;
    }
    static cErrorCallbackInterface* getErrorInterface() { return mErrorInterface; }

    // Maps the path and asks its physical file system for the attributes.
    static bool getAttrs(const cFxPath& path, sAttrs& attrs);
    // The logical path with its file's and folders' names as the device
    // stores them (the disc's letter case), for a message that names the
    // file; the path as given when the device does not have it.
    static cFxString<char> storedSpelling(const cFxString<char>& path);

    cFxFile();
    virtual ~cFxFile();
    cFxFile(const cFxFile&) = delete;
    cFxFile& operator=(const cFxFile&) = delete;

    // Mode: kModeRead, kModeWrite, kModeCreate; flags are handed on and used by
    // no file system; the heap is not used (both buffers come from the
    // compacting heap). A buffer size of 0 means no buffer of that kind.
    virtual bool open(const cFxPath& path, int mode, int flags, cFxMemoryHeap* heap, int readBufferSize,
                      int writeBufferSize);
    // Closes the file, takes ownership of the handle and creates the buffers.
    virtual bool attach(cFxFileHandle& handle, cFxMemoryHeap* heap, int readBufferSize, int writeBufferSize);
    virtual cFxFileHandle* getFileHandle() { return mFileHandle; }
    virtual void close();
    // The number of bytes read (fewer than n only at the end of the file), or
    // -1 after a failed handle read.
    virtual int readBytes(void* buffer, int n);
    // Gives up to 8 bytes back, to be read again first (first held, first read).
    virtual bool putBackBytes(void* bytes, int n);
    // Forwarded to the handle; the buffers and the position are not involved.
    virtual bool readBytesAsync(int offset, void* buffer, int size);
    virtual bool pollAsync();
    virtual bool waitAsync();
    // The number of bytes accepted, -1 when the handle refused a write, 0 when
    // pending put-back bytes could not be undone.
    virtual int writeBytes(const void* bytes, int n);
    virtual bool flush();
    virtual bool getCurrentPosition(int& position);
    virtual bool seekFromStart(int position);
    virtual bool seekFromCurrentPosition(int offset);
    virtual bool seekFromEnd(int offset);

    // Typed readers: each sets `failed` when fewer bytes than needed arrived
    // and never clears it, so a whole record can be read and tested once. The
    // value returned after a short read is meaningless. The bytes come from
    // the window when it holds them all, else from the read buffer when it
    // holds them all and no put-back byte waits, else through readBytes.
    std::int8_t readInt8(bool& failed) { return std::int8_t(readLittle<std::uint8_t>(failed)); }
    std::uint8_t readUInt8(bool& failed) { return readLittle<std::uint8_t>(failed); }
    std::int16_t readInt16(bool& failed) { return std::int16_t(readLittle<std::uint16_t>(failed)); }
    std::uint16_t readUInt16(bool& failed) { return readLittle<std::uint16_t>(failed); }
    std::int32_t readInt32(bool& failed) { return std::int32_t(readLittle<std::uint32_t>(failed)); }
    std::uint32_t readUInt32(bool& failed) { return readLittle<std::uint32_t>(failed); }
    std::int64_t readInt64(bool& failed) { return std::int64_t(readLittle<std::uint64_t>(failed)); }
    std::uint64_t readUInt64(bool& failed) { return readLittle<std::uint64_t>(failed); }
    float readFloat32(bool& failed) { return std::bit_cast<float>(readLittle<std::uint32_t>(failed)); }
    double readFloat64(bool& failed) { return std::bit_cast<double>(readLittle<std::uint64_t>(failed)); }
    char readAsciiChar(bool& failed) { return char(readLittle<std::uint8_t>(failed)); }
    char16_t readUtf8Char(bool& failed);
    // `count` characters as that many readUtf8Char calls would give them,
    // stopping after the first that fails; the number stored. The bytes come
    // in runs no longer than the characters still missing need at least, so
    // the position ends where the single reads would have left it (after a
    // malformed sequence the run's unused rest is given back by a seek).
    int readUtf8Chars(char16_t* chars, int count, bool& failed);

    // Typed writers, little-endian; true when all bytes were accepted.
    bool writeInt8(signed char value);
    bool writeUInt8(unsigned char value);
    bool writeInt16(short value);
    bool writeUInt16(unsigned short value);
    bool writeInt32(int value);
    bool writeUInt32(unsigned int value);
    bool writeInt64(long long value);
    bool writeUInt64(unsigned long long value);
    bool writeFloat32(float value);
    bool writeFloat64(double value);
    bool writeAsciiChar(char value);
    // Each 16-bit unit by itself (surrogate halves are not paired).
    bool writeUtf8Char(char16_t value);

    static cErrorCallbackInterface* mErrorInterface;

protected:
    // The window: bytes in memory that the next reads deliver, in order,
    // before any other; the typed readers take them from it without calling
    // readBytes. A subclass whose bytes stay in place opens it over them while
    // it holds no put-back bytes, counts every advance of mWindow as read by
    // it, and closes it (after taking its position from it) before it changes
    // its bytes, its position or its put-back bytes. cFxFile itself never
    // opens it: its read buffer may move with compaction at any allocation,
    // so its own bytes are reached through the buffer's handle every time.
    void setWindow(const std::uint8_t* begin, const std::uint8_t* end)
    {
        mWindow = begin;
        mWindowEnd = end;
    }
    void clearWindow() { mWindow = mWindowEnd = nullptr; }
    bool isWindowOpen() const { return mWindowEnd != nullptr; }

    const std::uint8_t* mWindow = nullptr;
    const std::uint8_t* mWindowEnd = nullptr;

private:
    template <typename T> T readLittle(bool& failed)
    {
        T value;
        if (std::size_t(mWindowEnd - mWindow) >= sizeof(T))
        {
            std::memcpy(&value, mWindow, sizeof(T));
            mWindow += sizeof(T);
        }
        else
            readFixed(&value, int(sizeof(T)), failed);
        FxEndianLittleSwapInPlace(value);
        return value;
    }
    // The n bytes of one value from outside the window; a short read sets
    // `failed` and leaves the missing bytes zero.
    void readFixed(void* bytes, int n, bool& failed);
    // readUtf8Chars for characters not taken from the window.
    int readUtf8CharsThroughReads(char16_t* chars, int count, bool& failed);
    static void reportError(const cFxFileHandle* handle, cErrorCallbackInterface::eErrorType type);
    static void* address(FxCompactingHandle handle);
    static int bufferSize(FxCompactingHandle handle);

    // Passes the write buffer's bytes to the handle; false when it takes fewer.
    bool writePending();
    // Moves the position back over held put-back bytes; false on failure.
    bool undoPutBack();
    // Seeks the handle to the absolute position `target`. The disc keeps its
    // position at multiples of 4, so an unaligned target is reached by seeking
    // to the multiple of 4 below and consuming the rest from a refill.
    bool seekHandleTo(int target);
    // Refills the read buffer; the handle's result.
    int refill();
    // Forgets the read buffer's contents. The read position goes back to 0
    // with the count, because the bytes before it are file bytes that end at
    // the handle's position only while the handle stays where the buffer left
    // it; a relative seek backwards must not find them after the handle moved.
    void dropReadData();

    cFxFileHandle* mFileHandle;
    FxCompactingHandle mReadBuffer;
    int mReadPosition;
    int mReadCount;
    std::uint8_t mPutBack[kPutBackSize];
    int mPutBackCount;
    FxCompactingHandle mWriteBuffer;
    int mWriteCount;
};

static_assert(sizeof(cFxFile::sAttrs) == 32);

// The mount "os" on the disc, mapped by cFxFile::init.
extern cFxLogicalFileSystem gFxOSLogicalFileSystem;
