#pragma once

// A storage device under the logical mounts. Paths given to it are physical
// paths as its decoratePath produces them from full logical paths.

#include "foundation/files/file.h"
#include "foundation/text/string.h"

class cFxPath;

class cFxPhysicalFileSystem
{
public:
    // A new handle from the pool, or null.
    virtual cFxFileHandle* open(const cFxString<char>& path, int mode, int flags) = 0;
    virtual bool getAttrs(const cFxString<char>& path, cFxFile::sAttrs& attrs) = 0;

    // The calls a device need not support: each refuses (false) unless the
    // device overrides it.
    virtual bool setAttrs(const cFxString<char>& path, const cFxFile::sAttrs& attrs);
    virtual bool deleteFile(const cFxString<char>& path);
    virtual bool openDirectory(const cFxString<char>& path, cFxFile::sAttrs& attrs);
    virtual bool createDirectory(const cFxString<char>& path, int permissions);
    virtual bool deleteDirectory(const cFxString<char>& path);
    virtual bool getDirectoryAttrs(const cFxString<char>& path, cFxFile::sAttrs& attrs);
    virtual bool setDirectoryAttrs(const cFxString<char>& path, const cFxFile::sAttrs& attrs);

    // The physical path of a full logical path: unless the device overrides
    // it, the path without its file-system part.
    virtual cFxString<char> decoratePath(const cFxPath& path);
    // The physical path as the device stores its name, for messages: a
    // device that finds names without regard to letter case gives their case
    // as stored. Unless the device overrides it, the path as given.
    virtual cFxString<char> storedSpelling(const cFxString<char>& path);
    virtual ~cFxPhysicalFileSystem() = default;
};
