/*
 * Implements the disc device, made of file handles that read through the platform DVD calls and
 * the file system that opens them, reports sizes and looks up stored spellings. Whenever an open
 * or a read finds the drive needing the player, it loops and asks the file error callback each
 * round whether to try again. A read goes through either an immediate host read or an asynchronous
 * drive read, whose completion callback writes mAsyncResult. Synchronous readBytes spins on that
 * word, while readBytesAsync returns at once and leaves pollAsync or waitAsync to watch it. open
 * stores the handle in the file info's user data so the completion callback can find it.
 */
#include "foundation/files/disc_file_system.h"

#include <cstring>
#include <string>
#include <thread>

#include "foundation/debug/error.h"
#include "foundation/files/path.h"
#include "foundation/files/physical_file_system_internal.h"

cFxOSPhysicalFileSystem gFxOSPhysicalFileSystem;

static_assert(cFxFileHandle::fitsSlot<cFxOSFileHandle>);

namespace
{

constexpr const char* kModule = "cFxOSPhysicalFileSystemWii";
constexpr std::int32_t kReadPriority = 2;

#define DISC_ASSERT(ok, text) FxDeviceAssert((ok), kModule, text, __LINE__)

// These four drive states make the loops below wait and ask the callback; any other status lets
// the operation go ahead.
bool needsPlayer(std::int32_t status)
{
    return status == kDvdStatusFatalError || status == kDvdStatusNoDisc || status == kDvdStatusWrongDisc ||
           status == kDvdStatusRetry;
}

// One round of waiting for the drive: true to try again (the callback
// answered 0), false to give up.
bool askToRetry(const cFxFileHandle* handle)
{
    cFxFile::cErrorCallbackInterface* callback = cFxFile::getErrorInterface();
    // A missing callback counts as giving up; only an answer of 0 means try again.
    return callback && callback->handleError(handle, cFxFile::cErrorCallbackInterface::kDriveNotReady) == 0;
}

// Waits while the drive needs the player; false when the callback gave up.
bool waitForDrive(const cFxFileHandle* handle)
{
    // The status is read anew each round, so the callback may be asked many times before the drive
    // is ready.
    while (needsPlayer(DVDGetDriveStatus()))
        if (!askToRetry(handle))
            return false;
    return true;
}

// A private copy: the disc calls must not hold a pointer into the compacting
// heap.
std::string physicalText(const cFxString<char>& path)
{
    return std::string(path.getCStr(), std::size_t(path.length()));
}

} // namespace

// An mOffset of -1 marks the handle closed; an mAsyncResult of 0 means no read has been started,
// which the waiters treat as finished.
cFxOSFileHandle::cFxOSFileHandle() : mHandle{}, mOffset(-1), mAsyncResult(0)
{
    mHandle.hostFile = -1;
}

cFxOSFileHandle::~cFxOSFileHandle()
{
    close();
}

void cFxOSFileHandle::readDone(std::int32_t result, DVDFileInfo* info)
{
    auto* handle = static_cast<cFxOSFileHandle*>(info->cb.userData);
    // Every negative drive result becomes -2, so waiters never see -1 again once the read ends;
    // the release store pairs with their acquire loads.
    handle->mAsyncResult.store(result < 0 ? -2 : result, std::memory_order_release);
}

void cFxOSFileHandle::close()
{
    if (!isOpen())
        return;
    // The drive must not complete into a closed record.
    if (mAsyncResult.load(std::memory_order_acquire) == -1)
        waitAsync();
    DVDClose(&mHandle);
    mOffset = -1;
}

int cFxOSFileHandle::readBytes(void* buffer, int numBytes)
{
    // A position at or past the end reads nothing and returns 0, which callers take as end of
    // file.
    if (numBytes == 0 || !isOpen() || std::uint32_t(mOffset) >= mHandle.length)
        return 0;
    DISC_ASSERT(FxIsDeviceAligned(buffer), FX_SYNC_BUFFER_ALIGNED);
    DISC_ASSERT((numBytes % 32) == 0, FX_WHOLE_BLOCKS);
    DISC_ASSERT((mOffset % 4) == 0, "(mOffset%4) == 0");

    int left = int(mHandle.length) - mOffset;
    bool pastEnd = numBytes > left;
    // The request stays in whole blocks. With length 100, offset 96 and numBytes 32: left is 4,
    // pastEnd holds, the request is (4+31)&~31 = 32, and 4 is reported below.
    int request = pastEnd ? (left + 31) & ~31 : numBytes;
    int result = 0;
    // When the host read answers at once, done holds its result; otherwise the read goes to the
    // drive asynchronously.
    if (std::int32_t done = 0; DVDHostReadNow(&mHandle, buffer, request, mOffset, &done))
    {
        result = done < 0 ? -2 : done;
    }
    else
    {
        // The word is set to -1 before the start so the loop below waits; a start that fails sets
        // -2 so the loop ends at once.
        mAsyncResult.store(-1, std::memory_order_release);
        if (!DVDReadAsyncPrio(&mHandle, buffer, request, mOffset, readDone, kReadPriority))
            mAsyncResult.store(-2, std::memory_order_release);

        // The result word is read anew every round: the drive's callback writes it.
        while (mAsyncResult.load(std::memory_order_acquire) == -1)
        {
            if (needsPlayer(DVDGetDriveStatus()))
            {
                // When the callback gives up, every disc request is cancelled; the loop still ends
                // only when the result word leaves -1.
                if (!askToRetry(this))
                    DVDCancelAll();
            }
            else
            {
                std::this_thread::yield();
            }
        }
        result = mAsyncResult.load(std::memory_order_acquire);
    }
    if (result < 0)
    {
        cFxError::setError(kFxErrorFileFailed);
        return -1;
    }
    // Only the bytes inside the file count, so the position lands exactly on the file's length.
    if (pastEnd)
        result = left;
    mOffset += result;
    // After a read the position is a multiple of 4 unless it is at the end of the file.
    DISC_ASSERT((((mOffset % 4) == 0) && (int(mHandle.length) != mOffset)) ||
                    (int(mHandle.length) == mOffset),
                "(((mOffset%4) == 0) && (mHandle.length != mOffset)) || (mHandle.length == mOffset)");
    return result;
}

bool cFxOSFileHandle::readBytesAsync(int offset, void* buffer, int numBytes)
{
    if (numBytes == 0)
        return false;
    DISC_ASSERT(FxIsDeviceAligned(buffer), FX_ASYNC_BUFFER_ALIGNED);
    DISC_ASSERT((numBytes % 32) == 0, FX_WHOLE_BLOCKS);
    DISC_ASSERT((mOffset % 4) == 0, "(mOffset%4) == 0");
    mAsyncResult.store(-1, std::memory_order_release);
    if (!DVDReadAsyncPrio(&mHandle, buffer, numBytes, offset, readDone, kReadPriority))
    {
        mAsyncResult.store(-2, std::memory_order_release);
        cFxError::setError(kFxErrorFileFailed);
        return false;
    }
    return true;
}

bool cFxOSFileHandle::pollAsync()
{
    // Returns false both while the read runs and after it failed; only the failure sets the error
    // code.
    std::int32_t result = mAsyncResult.load(std::memory_order_acquire);
    if (result == -1)
        return false;
    if (result == -2)
    {
        cFxError::setError(kFxErrorFileFailed);
        return false;
    }
    return true;
}

bool cFxOSFileHandle::waitAsync()
{
    std::int32_t result;
    // Yields until the completion callback has written the word; a handle with no read started
    // returns true at once.
    while ((result = mAsyncResult.load(std::memory_order_acquire)) == -1)
        std::this_thread::yield();
    if (result == -2)
    {
        cFxError::setError(kFxErrorFileFailed);
        return false;
    }
    return true;
}

int cFxOSFileHandle::writeBytes(const void*, int)
{
    return -1;
}

bool cFxOSFileHandle::flush()
{
    return true;
}

bool cFxOSFileHandle::getCurrentPosition(int& position)
{
    if (!isOpen())
    {
        cFxError::setError(kFxErrorFileFailed);
        return false;
    }
    position = mOffset;
    return true;
}

bool cFxOSFileHandle::setPosition(long long position)
{
    // The file's length is not checked here, so a position past the end is accepted and later
    // reads return 0.
    if (position < 0 || position > INT32_MAX)
        return false;
    mOffset = std::int32_t(position);
    DISC_ASSERT((mOffset % 4) == 0, "(mOffset%4) == 0");
    return true;
}

bool cFxOSFileHandle::seekFromStart(int position)
{
    return isOpen() && setPosition(position);
}

bool cFxOSFileHandle::seekFromCurrentPosition(int offset)
{
    return isOpen() && setPosition((long long)mOffset + offset);
}

bool cFxOSFileHandle::seekFromEnd(int offset)
{
    // Only offsets of 0 or less are taken: with length 100 and offset -4 the position becomes 96.
    return isOpen() && offset <= 0 && setPosition((long long)mHandle.length + offset);
}

bool cFxOSPhysicalFileSystem::init(bool)
{
    DVDInit();
    return true;
}

cFxFileHandle* cFxOSPhysicalFileSystem::open(const cFxString<char>& path, int, int)
{
    if (!waitForDrive(nullptr))
    {
        cFxError::setError(kFxErrorFileFailed);
        return nullptr;
    }
    // The path is turned into an entry number first; a negative entry is reported as file not
    // found, not as a general failure.
    std::int32_t entry = DVDConvertPathToEntrynum(physicalText(path).c_str());
    if (entry < 0)
    {
        cFxError::setError(kFxErrorFileNotFound);
        return nullptr;
    }
    auto* handle = new cFxOSFileHandle;
    if (!handle)
    {
        cFxError::setError(kFxErrorFileFailed);
        return nullptr;
    }
    bool opened;
    // The fast open is retried only while the drive needs the player and the callback answers 0;
    // the new handle is passed to the callback.
    while (!(opened = DVDFastOpen(entry, &handle->mHandle) != 0) && needsPlayer(DVDGetDriveStatus()) &&
           askToRetry(handle))
    {
    }
    if (!opened)
    {
        cFxError::setError(kFxErrorFileFailed);
        delete handle;
        return nullptr;
    }
    // Marks the handle open at position 0 and lets readDone find it through the file info.
    handle->mOffset = 0;
    handle->mHandle.cb.userData = handle;
    return handle;
}

cFxString<char> cFxOSPhysicalFileSystem::storedSpelling(const cFxString<char>& path)
{
    char spelled[1024];
    const int length = DVDHostSpellPath(physicalText(path).c_str(), spelled, sizeof spelled);
    // The disc's spelling is used only when its length is positive and fits the buffer; otherwise
    // the given path comes back unchanged.
    return length > 0 && length < int(sizeof spelled) ? cFxString<char>(spelled) : path;
}

bool cFxOSPhysicalFileSystem::getAttrs(const cFxString<char>& path, cFxFile::sAttrs& attrs)
{
    std::string text = physicalText(path);
    DVDFileInfo info{};
    bool opened;
    while (!(opened = DVDOpen(text.c_str(), &info) != 0) && needsPlayer(DVDGetDriveStatus()) &&
           askToRetry(nullptr))
    {
    }
    if (!opened)
    {
        cFxError::setError(kFxErrorFileNotFound);
        return false;
    }
    // The size is taken before the file info is closed; flags are 0 and the reserved bytes are all
    // 0xFF.
    attrs.mSize = std::int32_t(info.length);
    DVDClose(&info);
    attrs.mFlags = 0;
    std::memset(attrs.mReserved, 0xFF, sizeof attrs.mReserved);
    return true;
}
