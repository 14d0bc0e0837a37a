/*
 * Carries the handle interface over the flash library's calls. Each handle owns the library's file
 * info and a command block whose user data points back to the handle, so the completion callback
 * readDone can record an asynchronous result in it. Failed library results pass through
 * mapNandResult, which leaves an error code. The file system converts each physical path to a
 * std::string and uses it to open (optionally creating first), query attributes, delete, and make
 * directories.
 */
#include "foundation/files/flash_file_system.h"

#include <string>
#include <thread>

#include "foundation/debug/error.h"
#include "foundation/files/path.h"
#include "foundation/files/physical_file_system_internal.h"

cFxWiiNandFileSystem gFxWiiNandFileSystem;

// Handles are constructed in the pool's fixed slots by cFxFileHandle::operator new, so this handle
// kind must fit one.
static_assert(cFxFileHandle::fitsSlot<cFxWiiNandFileHandle>);

namespace
{

constexpr const char* kModule = "cFxWiiNandFileSystem";
constexpr std::uint8_t kFilePermission = 0x30;
constexpr std::uint8_t kDirectoryPermission = 3;

#define FLASH_ASSERT(ok, text) FxDeviceAssert((ok), kModule, text, __LINE__)

// The copy is bounded by the path's length, and c_str then gives the library a terminated name.
std::string physicalText(const cFxString<char>& path)
{
    return std::string(path.getCStr(), std::size_t(path.length()));
}

// True only for kNandResultOk; any other result, a positive one included, is mapped and reported
// as failure.
bool succeeded(std::int32_t result)
{
    if (result == kNandResultOk)
        return true;
    mapNandResult(result);
    return false;
}

} // namespace

void mapNandResult(std::int32_t result)
{
    switch (result)
    {
    case -1:
        cFxError::setError(kFxErrorFileFlashResult1);
        break;
    case -3:
        cFxError::setError(kFxErrorFileFlashResult3);
        break;
    case -10:
        cFxError::setError(kFxErrorFileFlashResult10);
        break;
    case -11:
        cFxError::setError(kFxErrorFileFlashResult11);
        break;
    case -12:
        cFxError::setError(kFxErrorFileNotFound);
        break;
    case -2:
    case -4:
    case -5:
    case -6:
    case -8:
    case -9:
    case -13:
    case -14:
    case -15:
    case -64:
    case -128:
        cFxError::setError(kFxErrorFileFailed);
        break;
    default:
        break;
    }
}

// With mAsyncResult starting at 0, pollAsync and waitAsync report success before any asynchronous
// read has been started.
cFxWiiNandFileHandle::cFxWiiNandFileHandle() : mFileInfo{}, mBlock{}, mAsyncResult(0)
{
    mFileInfo.hostFile = -1;
}

void cFxWiiNandFileHandle::readDone(std::int32_t result, NANDCommandBlock* block)
{
    // The block's user data was set to the handle in open.
    auto* handle = static_cast<cFxWiiNandFileHandle*>(NANDGetUserData(block));
    // Any negative library result becomes -2, so it cannot be taken for -1, the running state that
    // waitAsync spins on; the release store pairs with the acquire loads in pollAsync and
    // waitAsync.
    handle->mAsyncResult.store(result < 0 ? -2 : result, std::memory_order_release);
}

void cFxWiiNandFileHandle::close()
{
    succeeded(NANDClose(&mFileInfo));
}

int cFxWiiNandFileHandle::readBytes(void* buffer, int numBytes)
{
    // A zero-length read returns before the alignment checks, so any buffer is accepted for it.
    if (numBytes == 0)
        return 0;
    FLASH_ASSERT(FxIsDeviceAligned(buffer), FX_SYNC_BUFFER_ALIGNED);
    FLASH_ASSERT((numBytes % 32) == 0, FX_WHOLE_BLOCKS);
    std::int32_t result = NANDRead(&mFileInfo, buffer, std::uint32_t(numBytes));
    // A nonnegative result is the byte count, 0 at the end of the file; any failure is flattened
    // to -1 after its error code is left.
    if (result >= 0)
        return result;
    mapNandResult(result);
    return -1;
}

bool cFxWiiNandFileHandle::readBytesAsync(int offset, void* buffer, int size)
{
    // Nothing is started for size 0, and mAsyncResult keeps its previous value.
    if (size == 0)
        return false;
    FLASH_ASSERT(FxIsDeviceAligned(buffer), FX_ASYNC_BUFFER_ALIGNED);
    std::int32_t result = NANDSeek(&mFileInfo, offset, kNandSeekSet);
    if (result >= 0)
    {
        // Marked running before the read starts, so a completion that arrives at once is not
        // overwritten by the marker.
        mAsyncResult.store(-1, std::memory_order_release);
        // Rounds up to whole 32-byte blocks: 45 gives (45 + 31) & ~31 = 64.
        result = NANDReadAsync(&mFileInfo, buffer, std::uint32_t((size + 31) & ~31), readDone, &mBlock);
        if (result == kNandResultOk)
            return true;
    }
    // Reached when either the seek or the start failed; -2 makes waitAsync return false instead of
    // spinning.
    mAsyncResult.store(-2, std::memory_order_release);
    mapNandResult(result);
    return false;
}

bool cFxWiiNandFileHandle::pollAsync()
{
    return mAsyncResult.load(std::memory_order_acquire) >= 0;
}

bool cFxWiiNandFileHandle::waitAsync()
{
    std::int32_t result;
    // Yields the thread while the read runs; any byte count, 0 included, counts as success.
    while ((result = mAsyncResult.load(std::memory_order_acquire)) == -1)
        std::this_thread::yield();
    return result >= 0;
}

int cFxWiiNandFileHandle::writeBytes(const void* buffer, int n)
{
    FLASH_ASSERT(FxIsDeviceAligned(buffer), FX_ASYNC_BUFFER_ALIGNED);
    std::int32_t result = NANDWrite(&mFileInfo, buffer, std::uint32_t(n));
    if (result >= 0)
        return result;
    mapNandResult(result);
    return -1;
}

bool cFxWiiNandFileHandle::flush()
{
    // This handle holds no bytes of its own, so it has nothing to pass on.
    return true;
}

bool cFxWiiNandFileHandle::getCurrentPosition(int& position)
{
    std::uint32_t at = 0;
    // On failure the caller's position is left unchanged.
    if (!succeeded(NANDTell(&mFileInfo, &at)))
        return false;
    position = int(at);
    return true;
}

// A flash library that answers a seek with the new position (a positive
// number) has succeeded as well.
bool cFxWiiNandFileHandle::seek(int offset, std::int32_t whence)
{
    std::int32_t result = NANDSeek(&mFileInfo, offset, whence);
    if (result >= 0)
        return true;
    mapNandResult(result);
    return false;
}

bool cFxWiiNandFileHandle::seekFromStart(int position)
{
    return seek(position, kNandSeekSet);
}

bool cFxWiiNandFileHandle::seekFromCurrentPosition(int offset)
{
    return seek(offset, kNandSeekCur);
}

bool cFxWiiNandFileHandle::seekFromEnd(int offset)
{
    // Only offsets at or before the end are accepted; a positive offset fails without calling the
    // library and without leaving an error code.
    return offset <= 0 && seek(offset, kNandSeekEnd);
}

cFxFileHandle* cFxWiiNandFileSystem::open(const cFxString<char>& path, int mode, int)
{
    std::string text = physicalText(path);
    // A mode with neither read nor write opens with access 0.
    std::uint8_t access = std::uint8_t(((mode & cFxFile::kModeRead) ? kNandAccessRead : 0) |
                                       ((mode & cFxFile::kModeWrite) ? kNandAccessWrite : 0));
    auto* handle = new cFxWiiNandFileHandle;
    // A full pool yields null, and the open fails with the generic file error.
    if (!handle)
    {
        cFxError::setError(kFxErrorFileFailed);
        return nullptr;
    }
    if (mode & cFxFile::kModeCreate)
    {
        std::int32_t result = NANDCreate(text.c_str(), kFilePermission, 0);
        // An already existing file is accepted, so create mode also opens existing files.
        if (result != kNandResultOk && result != kNandResultExists)
        {
            // The handle goes back to the pool on every failing path.
            delete handle;
            mapNandResult(result);
            return nullptr;
        }
    }
    std::int32_t result = NANDOpen(text.c_str(), &handle->mFileInfo, access);
    if (result != kNandResultOk)
    {
        delete handle;
        mapNandResult(result);
        return nullptr;
    }
    // Linked only after a successful open, since readDone needs it to find the handle.
    NANDSetUserData(&handle->mBlock, handle);
    return handle;
}

bool cFxWiiNandFileSystem::getAttrs(const cFxString<char>& path, cFxFile::sAttrs& attrs)
{
    std::string text = physicalText(path);
    std::uint8_t type = 0;
    NANDStatus status;
    // Type and status must both be readable before any flag is set.
    if (!succeeded(NANDGetType(text.c_str(), &type)) || !succeeded(NANDGetStatus(text.c_str(), &status)))
        return false;
    attrs.mFlags = 1;
    if (type == kNandTypeDirectory)
    {
        // A directory returns here without opening anything, and mSize keeps whatever it held.
        attrs.mFlags = 3;
        return true;
    }
    NANDFileInfo file;
    if (!succeeded(NANDOpen(text.c_str(), &file, kNandAccessRead)))
        return false;
    std::uint32_t length = 0;
    std::int32_t result = NANDGetLength(&file, &length);
    // Closed before the length result is tested, so a failed length query leaves no file open.
    NANDClose(&file);
    if (!succeeded(result))
        return false;
    attrs.mSize = std::int32_t(length);
    return true;
}

bool cFxWiiNandFileSystem::deleteFile(const cFxString<char>& path)
{
    return succeeded(NANDDelete(physicalText(path).c_str()));
}

bool cFxWiiNandFileSystem::createDirectory(const cFxString<char>& path, int)
{
    return succeeded(NANDCreateDir(physicalText(path).c_str(), kDirectoryPermission, 0));
}

bool cFxWiiNandFileSystem::deleteDirectory(const cFxString<char>& path)
{
    // The same library call as deleteFile.
    return succeeded(NANDDelete(physicalText(path).c_str()));
}
