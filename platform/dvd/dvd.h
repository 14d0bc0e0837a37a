#pragma once

// Disc drive stand-in. The game disc is a host directory (the disc root);
// files are looked up without regard to letter case, opened into a file
// record and read asynchronously in whole 32-byte blocks by the drive's own
// worker, which reports each finished read through the request's completion
// callback.
//
// Disc root, first that applies: the directory given to DVDSetDiscRoot, the
// environment variable ENGINE_DISC_ROOT, the repository's sample disc "disc/".
// No path can reach outside the disc root: absolute paths, ".." segments and
// symbolic links that lead out are refused.

#include <cstdint>

// Drive statuses reported by DVDGetDriveStatus.
enum : std::int32_t
{
    kDvdStatusFatalError = -1, // the drive cannot go on; only a restart helps
    kDvdStatusReady = 0,
    kDvdStatusBusy = 1, // a read is queued or running
    kDvdStatusNoDisc = 4,
    kDvdStatusWrongDisc = 6,
    kDvdStatusRetry = 11, // the disc could not be read; the player should clean it
};

// Completion result of a read taken off the queue by DVDCancelAll.
constexpr std::int32_t kDvdResultCanceled = -3;
// Completion result of a read that failed.
constexpr std::int32_t kDvdResultFailed = -1;

struct DVDCommandBlock
{
    void* userData; // owned by the caller; the drive never touches it
};

struct DVDFileInfo;
using DVDCallback = void (*)(std::int32_t result, DVDFileInfo* fileInfo);

// One open disc file.
struct DVDFileInfo
{
    DVDCommandBlock cb;
    std::uint32_t length;  // file length in bytes
    std::int32_t hostFile; // host descriptor, -1 while closed
};

// Starts the drive (idempotent). Every other call starts it on demand as well.
void DVDInit();

// The entry number of a file or directory below the disc root, or -1.
std::int32_t DVDConvertPathToEntrynum(const char* path);

// Opens the file of an entry. Nonzero on success; fails while the drive
// reports one of the statuses -1, 4, 6 or 11.
int DVDFastOpen(std::int32_t entrynum, DVDFileInfo* fileInfo);
// DVDConvertPathToEntrynum followed by DVDFastOpen.
int DVDOpen(const char* path, DVDFileInfo* fileInfo);
int DVDClose(DVDFileInfo* fileInfo);

// Queues a read of `length` bytes at `offset` into `addr`. The buffer must be
// 32-byte aligned, the length a positive multiple of 32 and the offset a
// multiple of 4. The read must start within the file; bytes past its end read
// as 0 (the disc's padding). Lower priorities are served first. The callback
// receives the byte count, or a negative result. Nonzero when queued.
int DVDReadAsyncPrio(DVDFileInfo* fileInfo, void* addr, std::int32_t length, std::int32_t offset,
                     DVDCallback callback, std::int32_t prio);

// Host only: the same read done at once on the calling thread when the drive
// is idle (nothing queued or running, no forced status, delay or failure
// pending), with *result set as the callback's would be; false, with nothing
// done, otherwise or for a request DVDReadAsyncPrio refuses. A synchronous
// reader tries this first and queues otherwise, so that it does not wait for
// the drive's worker to wake.
bool DVDHostReadNow(DVDFileInfo* fileInfo, void* addr, std::int32_t length, std::int32_t offset,
                    std::int32_t* result);

std::int32_t DVDGetDriveStatus();

// Takes every queued read off the queue and completes it with
// kDvdResultCanceled (on the calling thread). A read that the drive has
// already begun completes normally.
int DVDCancelAll();

// Chooses the disc root; null returns to the default. Entry numbers handed out
// before are no longer valid. Returns nonzero when the directory exists.
int DVDSetDiscRoot(const char* directory);

// Host only: copies the disc root in use (absolute, empty when there is no
// disc) into buffer, cut to size - 1 characters; returns its full length.
int DVDHostGetDiscRoot(char* buffer, int size);
// Host only: the disc path as the disc spells it (the letter case of each
// part as its directory holds it; "." and empty parts left out) into buffer,
// cut to size - 1 characters; returns its full length, 0 when the disc has no
// such file or directory.
int DVDHostSpellPath(const char* path, char* buffer, int size);

// Test hooks.
// Makes DVDGetDriveStatus report `status`. While it is -1, 4, 6 or 11 the
// drive starts no read and opens no file (as with the disc out of the drive).
void DVDTestForceDriveStatus(std::int32_t status);
void DVDTestClearDriveStatus();
// Delays every later completion by the given time.
void DVDTestSetCompletionDelay(std::int32_t milliseconds);
// The next `count` reads complete with kDvdResultFailed.
void DVDTestFailReads(std::int32_t count);
// Reads queued since the start, and the length asked for by the last one.
void DVDTestGetReadStats(std::int32_t* readCount, std::int32_t* lastLength);
// Calls of DVDCancelAll since the start.
std::int32_t DVDTestGetCancelAllCount();
