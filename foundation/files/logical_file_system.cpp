/*
 * Keeps mapped mounts in a singly linked list headed by mFirstLogicalFileSystem. map checks the
 * name, leaves any earlier binding, and pushes the mount at the front. unmap unlinks the mount by
 * walking the links. find searches from front to back.
 */
#include "foundation/files/logical_file_system.h"

#include "foundation/debug/error.h"

cFxLogicalFileSystem* cFxLogicalFileSystem::mFirstLogicalFileSystem = nullptr;

cFxLogicalFileSystem::cFxLogicalFileSystem()
    : mPhysicalFileSystem(nullptr), mOption(0), mFallback(nullptr), mNext(nullptr)
{
}

cFxLogicalFileSystem::~cFxLogicalFileSystem()
{
    unmap();
}

bool cFxLogicalFileSystem::map(const cFxName<char>& name, cFxPhysicalFileSystem& device, const cFxPath& root,
                               int option)
{
    if (name.length() == 0 || name.find(':') >= 0 || name.find('/') >= 0 || find(name))
    {
        cFxError::setError(kFxErrorFileNoFileSystem);
        return false;
    }
    // When the mount is remapped under a new name, its old binding is unlinked first, so it never
    // sits in the list twice.
    unmap();
    mName = name;
    mPhysicalFileSystem = &device;
    mRootPath = root;
    mOption = option;
    mNext = mFirstLogicalFileSystem;
    mFirstLogicalFileSystem = this;
    return true;
}

void cFxLogicalFileSystem::unmap()
{
    if (!isMapped())
        return;
    // Walking pointers to links lets the head and any inner mount be unlinked the same way.
    for (cFxLogicalFileSystem** link = &mFirstLogicalFileSystem; *link; link = &(*link)->mNext)
    {
        if (*link == this)
        {
            *link = mNext;
            break;
        }
    }
    mNext = nullptr;
    mName = cFxName<char>();
    mPhysicalFileSystem = nullptr;
    mRootPath = cFxPath();
    mOption = 0;
}

cFxLogicalFileSystem* cFxLogicalFileSystem::find(const cFxName<char>& name)
{
    for (cFxLogicalFileSystem* mount = mFirstLogicalFileSystem; mount; mount = mount->mNext)
        if (mount->mName == name)
            return mount;
    return nullptr;
}
