#pragma once

// Flash memory stand-in. The console's internal flash memory is a host
// directory (the flash root): by default "engine/nand" under $XDG_DATA_HOME,
// or under ~/.local/share when that is not set (the home directory from $HOME,
// else from the password database); NANDSetRootDirectory moves it
// (the tests point it at a temporary directory). An absolute path ("/a/b")
// names a place from the flash root; a relative one a place in the title's
// home directory (NANDGetHomeDir), which exists once the root does. A ".."
// segment or a symbolic link that leads out of the root is refused, so nothing
// outside it can be reached.
//
// A file opened for writing is never changed in place: its first write that
// changes it goes to a temporary sibling (a copy of the file as far as it is
// needed), which NANDClose syncs and renames over the file. Writes of the
// bytes the file already holds where they land only move the position, so a
// file rewritten unchanged is closed as it was, needing no room for a copy
// and touching nothing on the host. A write that failed or wrote
// short leaves the temporary for discarding at close, and a file never closed
// (the process killed) keeps its old bytes; such leftovers are removed the
// next time the file is opened. So a damaged write never destroys the last
// good file. A new file is made the same way: NANDCreate makes the temporary,
// which the calls see as the file, and its name appears on the host at the
// first NANDClose after opening it for writing, complete; a process that ends
// before leaves no file, and a close after a failed write leaves the file as
// NANDCreate made it (empty, and not on the host). So the host folder only
// ever holds complete files.
//
// The host's refusals that a caller does not expect (no space, no
// permission, not a file) are reported on the report channel in one line
// naming the host file and what the host said.
//
// Every call returns 0 (or a byte count for reads and writes) on success and
// a negative result on failure.

#include <cstdint>
#include <string>
#include <vector>

enum : std::int32_t
{
    kNandResultOk = 0,
    kNandResultAccess = -1,      // the file is not open for this kind of access
    kNandResultAllocFailed = -2, // busy: the library could not start the call
    kNandResultBusy = -3,
    kNandResultCorrupt = -4,     // the flash memory itself is damaged
    kNandResultEccCrit = -5,     // the data read or written are damaged
    kNandResultExists = -6,      // creating something that exists already
    kNandResultInvalid = -8,     // a refused path or a bad argument
    kNandResultMaxBlocks = -9,   // writing beyond the file's blocks
    kNandResultMaxFd = -10,      // too many open files
    kNandResultMaxFiles = -11,   // too many files
    kNandResultNoEntry = -12,    // no such file or directory
    kNandResultUnknown = -64,
    kNandResultFatal = -128,     // the host refused the operation
};

// Access kinds of NANDOpen.
enum : std::uint8_t
{
    kNandAccessRead = 1,
    kNandAccessWrite = 2,
    kNandAccessReadWrite = 3,
};

// Kinds reported by NANDGetType.
enum : std::uint8_t
{
    kNandTypeFile = 1,
    kNandTypeDirectory = 2,
};

// Origins of NANDSeek.
enum : std::int32_t
{
    kNandSeekSet = 0,
    kNandSeekCur = 1,
    kNandSeekEnd = 2,
};

// Bits of NANDCheck's answer: the request would exceed the system's blocks,
// the system's file entries, the title's blocks, the title's file entries.
enum : std::uint32_t
{
    kNandCheckSystemBlocks = 0x1,
    kNandCheckSystemInodes = 0x2,
    kNandCheckHomeBlocks = 0x4,
    kNandCheckHomeInodes = 0x8,
};

constexpr std::uint32_t kNandBlockSize = 16384;
constexpr int kNandMaxPath = 64;

struct NANDFileInfo
{
    std::int32_t hostFile = -1; // host descriptor, -1 while closed
    std::uint8_t access = 0;
};

struct NANDCommandBlock
{
    void* userData;
};

using NANDCallback = void (*)(std::int32_t result, NANDCommandBlock* block);

struct NANDStatus
{
    std::uint32_t ownerId;
    std::uint16_t groupId;
    std::uint8_t attribute;
    std::uint8_t permission;
};

// The save banner that the console's data management shows, 29,344 bytes as
// it is written to "banner.bin" (layout in platform/nand/FORMAT.md): a
// 160-byte head, the banner image and one icon frame. Bytes only, so that its
// layout is the same on every host.
struct NANDBanner
{
    std::uint8_t head[160];
    std::uint8_t bannerTexture[24576];
    std::uint8_t iconTexture[1][4608];
};
static_assert(sizeof(NANDBanner) == 29344);
constexpr int kNandBannerSignatureOffset = 0; // big-endian "WIBN"
constexpr int kNandBannerFlagsOffset = 4;     // big-endian 32 bits
constexpr int kNandBannerIconSpeedOffset = 8; // big-endian 16 bits, 2 per frame
constexpr int kNandBannerTitleOffset = 32;    // 32 big-endian UTF-16 units
constexpr int kNandBannerCommentOffset = 96;  // 32 big-endian UTF-16 units
constexpr int kNandBannerTextUnits = 32;

std::int32_t NANDCreate(const char* path, std::uint8_t permission, std::uint8_t attribute);
std::int32_t NANDCreateDir(const char* path, std::uint8_t permission, std::uint8_t attribute);
std::int32_t NANDOpen(const char* path, NANDFileInfo* info, std::uint8_t access);
std::int32_t NANDClose(NANDFileInfo* info);
std::int32_t NANDRead(NANDFileInfo* info, void* buffer, std::uint32_t length);
// Reads as NANDRead and reports the result through the callback, which runs
// before the call returns. Returns 0 when the read was started.
std::int32_t NANDReadAsync(NANDFileInfo* info, void* buffer, std::uint32_t length, NANDCallback callback,
                           NANDCommandBlock* block);
std::int32_t NANDWrite(NANDFileInfo* info, const void* buffer, std::uint32_t length);
// Moves the position; 0 on success (a target before the start is refused).
std::int32_t NANDSeek(NANDFileInfo* info, std::int32_t offset, std::int32_t whence);
std::int32_t NANDTell(NANDFileInfo* info, std::uint32_t* position);
std::int32_t NANDGetLength(NANDFileInfo* info, std::uint32_t* length);
std::int32_t NANDGetType(const char* path, std::uint8_t* type);
std::int32_t NANDGetStatus(const char* path, NANDStatus* status);
// Deletes a file, or a directory with everything in it.
std::int32_t NANDDelete(const char* path);
// Whether files of `blocks` blocks of 16,384 bytes in all and `inodes` file
// entries can be made, and then any file of the flash rewritten, in the
// host's free room below the flash root (within its limit, when
// NANDHostSetFlashLimit set one). Since a rewrite stages a whole copy of its
// file, the room asked is the blocks and one entry more, plus the blocks
// again or the largest file's, whichever is more (nothing when nothing is
// asked and the flash holds no file). 0 and the answer bits (0 when they
// fit; kNandCheckHomeBlocks, kNandCheckHomeInodes), or a failure.
std::int32_t NANDCheck(std::uint32_t blocks, std::uint32_t inodes, std::uint32_t* answer);
// The title's home directory, an absolute flash path of at most 63 characters,
// into path[kNandMaxPath].
std::int32_t NANDGetHomeDir(char* path);
// Fills the banner's head (signature, flags, icon speed 0, title and comment
// as at most 32 UTF-16 units each, the rest 0) and zeroes its images.
void NANDInitBanner(NANDBanner* banner, std::uint32_t flags, const char16_t* title, const char16_t* comment);
void NANDSetUserData(NANDCommandBlock* block, void* data);
void* NANDGetUserData(const NANDCommandBlock* block);

// Chooses the flash root (created on first use); null returns to the default.
// A root that cannot be made or written is reported once on standard error,
// and every call fails with kNandResultFatal until another root is chosen.
void NANDSetRootDirectory(const char* directory);
// The flash root in use; empty when it cannot be used.
const char* NANDGetRootDirectory();
// Host only: the flash root holds at most `blocks` blocks of 16,384 bytes (its
// files' sizes rounded up to whole blocks) and `entries` entries (files and
// directories below it) in all, as if its device were that small: NANDCheck
// measures within it, and a write or a creation beyond it fails as one on a
// full device does. Negative: no limit.
void NANDHostSetFlashLimit(std::int64_t blocks, std::int64_t entries);

// --- Host test hooks ---

// The calls that answers can be queued for; kNandCallAny is taken by the next
// call of any kind once its own queue is empty.
enum eNandCall
{
    kNandCallAny,
    kNandCallCreate,
    kNandCallOpen,
    kNandCallClose,
    kNandCallRead,
    kNandCallWrite,
    kNandCallDelete,
    kNandCallGetStatus,
    kNandCallCheck,
    kNandCallCount
};

// The next `times` calls of that kind return `result` and do nothing else. A
// write so answered was not made, and its file is closed as after a real
// write that failed, unless `result` is the length asked for; after a busy
// answer (-2, -3), which the caller may try again, only until a write is made
// in full.
void NANDTestQueueResult(eNandCall call, std::int32_t result, int times = 1);
// The next read or write transfers `bytes` fewer bytes than asked (at least
// none) and returns the count it transferred; a short write is discarded at
// close.
void NANDTestQueueShort(eNandCall call, std::uint32_t bytes);
// The next NANDCheck returns 0 with this answer.
void NANDTestQueueCheckAnswer(std::uint32_t answer);
// The process kills itself (SIGKILL) just before its `step`th host call that
// changes the flash folder, counted from this call: making a file, writing a
// block of 16,384 bytes or less, syncing, renaming, emptying or removing (but
// not the removal of leftovers a killed process left, which a kill there
// would only leave for the next open). 0: never.
void NANDTestKillAtHostStep(std::uint32_t step);
// Drops every queued answer, the call log, the flash limit and the kill step,
// and forgets the created files not yet in the folder as a process that ends
// does (their temporaries go at the next open, as such a process's do).
void NANDTestReset();
// While on, every call is logged as "Name(arguments) = result" (paths as
// given; reads and writes with their length; NANDCheck with its answer).
void NANDTestSetLogging(bool on);
std::vector<std::string> NANDTestTakeLog();
