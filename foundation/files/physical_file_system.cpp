/*
 * Default bodies for the optional device calls: each refuses with false and ignores its arguments.
 * decoratePath and storedSpelling give plain results unless a device overrides them.
 */
#include "foundation/files/physical_file_system.h"

#include "foundation/files/path.h"

bool cFxPhysicalFileSystem::setAttrs(const cFxString<char>&, const cFxFile::sAttrs&)
{
    return false;
}

bool cFxPhysicalFileSystem::deleteFile(const cFxString<char>&)
{
    return false;
}

bool cFxPhysicalFileSystem::openDirectory(const cFxString<char>&, cFxFile::sAttrs&)
{
    return false;
}

bool cFxPhysicalFileSystem::createDirectory(const cFxString<char>&, int)
{
    return false;
}

bool cFxPhysicalFileSystem::deleteDirectory(const cFxString<char>&)
{
    return false;
}

bool cFxPhysicalFileSystem::getDirectoryAttrs(const cFxString<char>&, cFxFile::sAttrs&)
{
    return false;
}

bool cFxPhysicalFileSystem::setDirectoryAttrs(const cFxString<char>&, const cFxFile::sAttrs&)
{
    return false;
}

cFxString<char> cFxPhysicalFileSystem::decoratePath(const cFxPath& path)
{
    // A full logical path "@app:a/b" gives "a/b".
    return path.getWithoutFileSystem();
}

cFxString<char> cFxPhysicalFileSystem::storedSpelling(const cFxString<char>& path)
{
    return path;
}
