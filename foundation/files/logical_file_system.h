#pragma once

// A mount: a name bound to a physical file system and a root path on it.
// Mapped mounts are kept in one global list, most recently mapped first; a
// logical path is resolved by looking its mount name up there. The list is
// changed only at start-up and shutdown, on the main thread, and read without
// a lock by every thread that opens files.

#include "foundation/text/name.h"
#include "foundation/files/path.h"

class cFxPhysicalFileSystem;

class cFxLogicalFileSystem
{
public:
    // Unmapped: empty name, no device, invalid root, option 0, no fallback.
    cFxLogicalFileSystem();
    // A mount still mapped at its destruction leaves the list first.
    ~cFxLogicalFileSystem();
    cFxLogicalFileSystem(const cFxLogicalFileSystem&) = delete;
    cFxLogicalFileSystem& operator=(const cFxLogicalFileSystem&) = delete;

    // Binds the mount and puts it at the front of the list. False with error
    // 0xE0030006 when the name is empty, contains ":" or "/", or is already
    // mapped (this mount included).
    bool map(const cFxName<char>& name, cFxPhysicalFileSystem& device, const cFxPath& root, int option);
    // Takes the mount out of the list and clears it (the fallback stays).
    void unmap();

    // The first mapped mount of that name (name identity), or null.
    static cFxLogicalFileSystem* find(const cFxName<char>& name);

    cFxName<char> getName() const { return mName; }
    bool isMapped() const { return mPhysicalFileSystem != nullptr; }
    cFxPhysicalFileSystem* getPhysicalFileSystem() const { return mPhysicalFileSystem; }
    cFxPath getRootPath() const { return mRootPath; }
    cFxLogicalFileSystem* getFallbackFileSystem() const { return mFallback; }

    static cFxLogicalFileSystem* mFirstLogicalFileSystem;

private:
    cFxName<char> mName;
    cFxPhysicalFileSystem* mPhysicalFileSystem;
    cFxPath mRootPath;
    int mOption;
    cFxLogicalFileSystem* mFallback;
    cFxLogicalFileSystem* mNext;
};
