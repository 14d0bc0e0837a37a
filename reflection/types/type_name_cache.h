#pragma once

// cDeltaTypeNameCache: the answers to "which type is registered under this
// name" and "is this the name of that type" for the few names an object
// stream repeats thousands of times. While one lives it is its thread's
// current cache, and cDeltaType's lookups by name (the constructor from a
// name, hasName) ask it first; the loader keeps one for the length of a
// load. Answers are the registry's own: only a found type and a name that
// matched are kept, and kept types are looked up again once a type has
// been registered since.
//
// Names are interned, so an entry is found by comparing handles. Every
// entry holds its name: a handle that is held cannot be freed and given to
// another text while the entry could still be matched with it. The names
// are released when the cache ends, so it must end on the thread that made
// it, and never under the compacting memory's lock.

#include <cstdint>

#include "foundation/text/name.h"
#include "reflection/types/delta_records.h"

class cDeltaTypeNameCache
{
public:
    cDeltaTypeNameCache();
    ~cDeltaTypeNameCache();
    cDeltaTypeNameCache(const cDeltaTypeNameCache&) = delete;
    cDeltaTypeNameCache& operator=(const cDeltaTypeNameCache&) = delete;

    // The innermost live cache of this thread, or null.
    static cDeltaTypeNameCache* getCurrent();

    // As cDeltaMetaDataRegistry::findType.
    sDeltaType* findType(const cFxName<char>& name);
    // As cDeltaType(type).hasNameText(name).
    bool hasName(sDeltaType* type, const cFxName<char>& name);

private:
    static constexpr int kEntryCount = 8;

    struct sEntry
    {
        cFxName<char> mName;
        sDeltaType* mType = nullptr;
    };

    // Overwrites the oldest entry of a table.
    static void keep(sEntry (&entries)[kEntryCount], int& next, const cFxName<char>& name, sDeltaType* type);

    sEntry mFound[kEntryCount];   // the registered type of each name
    sEntry mMatched[kEntryCount]; // a type and a name it has
    int mNextFound = 0;
    int mNextMatched = 0;
    std::uint32_t mFoundGeneration = 0;
    cDeltaTypeNameCache* mPrevious = nullptr;
};
