#pragma once

// Flash memory stand-in. The console's internal flash memory is a host
// directory (the flash root): by default "engine/nand" under $XDG_DATA_HOME,
// or under ~/.local/share when that is not set (the home directory from $HOME,
// else from the password database); NANDSetRootDirectory moves it
// (the tests point it at a temporary directory). Paths are relative to the
// flash root; an absolute path, a ".." segment or a symbolic link that leads
// out of the root is refused, so nothing outside it can be reached.
//
// Every call returns 0 (or a byte count for reads and writes) on success and
// a negative result on failure.

#include <cstdint>

enum : std::int32_t
{
    kNandResultOk = 0,
    kNandResultAccess = -1,   // the file is not open for this kind of access
    kNandResultExists = -6,   // creating something that exists already
    kNandResultInvalid = -8,  // a refused path or a bad argument
    kNandResultNoEntry = -12, // no such file or directory
    kNandResultFatal = -128,  // the host refused the operation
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

struct NANDFileInfo
{
    std::int32_t hostFile; // host descriptor, -1 while closed
    std::uint8_t access;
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
void NANDSetUserData(NANDCommandBlock* block, void* data);
void* NANDGetUserData(const NANDCommandBlock* block);

// Chooses the flash root (created on first use); null returns to the default.
// A root that cannot be made or written is reported once on standard error,
// and every call fails with kNandResultFatal until another root is chosen.
void NANDSetRootDirectory(const char* directory);
// The flash root in use; empty when it cannot be used.
const char* NANDGetRootDirectory();

// Test hook: the next call that returns a result returns `result` instead and
// does nothing else.
void NANDTestForceResult(std::int32_t result);
