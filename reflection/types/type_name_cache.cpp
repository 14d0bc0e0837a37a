/*
 * Keeps a per-thread stack of caches linked through mPrevious. Each cache holds two eight-entry
 * rings: mFound maps names to registered types and is emptied whenever the registry's type
 * generation has moved, and mMatched records type-and-name pairs already confirmed by text, which
 * no registration can change. Construction pushes onto the thread's stack and destruction pops, so
 * caches must end in the reverse order of their creation.
 */
#include "reflection/types/type_name_cache.h"

#include "reflection/types/delta_type.h"
#include "reflection/types/metadata_registry.h"

namespace
{

thread_local cDeltaTypeNameCache* gCurrentTypeNameCache = nullptr;

} // namespace

cDeltaTypeNameCache::cDeltaTypeNameCache()
    : mFoundGeneration(cDeltaMetaDataRegistry::getTypeGeneration()), mPrevious(gCurrentTypeNameCache)
{
    gCurrentTypeNameCache = this;
}

cDeltaTypeNameCache::~cDeltaTypeNameCache()
{
    gCurrentTypeNameCache = mPrevious;
}

cDeltaTypeNameCache* cDeltaTypeNameCache::getCurrent()
{
    return gCurrentTypeNameCache;
}

void cDeltaTypeNameCache::keep(sEntry (&entries)[kEntryCount], int& next, const cFxName<char>& name,
                               sDeltaType* type)
{
    sEntry& entry = entries[next];
    entry.mName = name;
    entry.mType = type;
    // Round robin: with eight entries, the ninth keep overwrites the first.
    next = (next + 1) % kEntryCount;
}

sDeltaType* cDeltaTypeNameCache::findType(const cFxName<char>& name)
{
    const std::uint32_t generation = cDeltaMetaDataRegistry::getTypeGeneration();
    if (generation != mFoundGeneration)
    {
        // A type registered since may now be the one found first.
        for (sEntry& entry : mFound)
            entry = sEntry();
        mNextFound = 0;
        mFoundGeneration = generation;
    }
    for (const sEntry& entry : mFound)
    {
        if (entry.mType != nullptr && entry.mName == name)
            return entry.mType;
    }
    // Only found types are kept; a name with no type goes to the registry on every call.
    sDeltaType* type = cDeltaMetaDataRegistry::getRegistered().findType(name);
    if (type != nullptr)
        keep(mFound, mNextFound, name, type);
    return type;
}

bool cDeltaTypeNameCache::hasName(sDeltaType* type, const cFxName<char>& name)
{
    // A null type is not cached; the answer comes from the null handle's own text check.
    if (type == nullptr)
        return cDeltaType().hasNameText(name);
    for (const sEntry& entry : mMatched)
    {
        if (entry.mType == type && entry.mName == name)
            return true;
    }
    if (!cDeltaType(type).hasNameText(name))
        return false;
    keep(mMatched, mNextMatched, name, type);
    return true;
}
