/*
 * Builds the name-to-key sets behind dispatch tables, and gives tables their main-heap allocation
 * and their registry link. A class key set fills itself at construction from the type registry. A
 * table leaves the global registry when it is destroyed.
 */
#include "scene/visitors/dispatch_table.h"

#include <cstdint>
#include <new>

#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "reflection/types/metadata_registry.h"

cHcDispatchTableRegistry gHcDispatchTableRegistry;

int cHcDispatchTableKeySet::getKeyHash(const cFxName<char>& name)
{
    std::uint32_t h = 0;
    const char* text = name.getCStr();
    for (int i = 0; i < name.length(); ++i)
        h = h * 37u +
            static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(text[i])));
    return static_cast<int>(h);
}

cHcDispatchTableKeySet::cHcDispatchTableKeySet() : mHeap(gHcMainMemory)
{
    // This must come before any addKey, whose entries come from this heap.
    mTable.setNodeHeap(mHeap);
}

cHcDispatchTableKeySet::~cHcDispatchTableKeySet()
{
    mTable.removeAll();
}

bool cHcDispatchTableKeySet::addKey(const cFxName<char>& name, int key)
{
    return mTable.add(key, name);
}

int cHcDispatchTableKeySet::getIndexForKey(const cFxName<char>& key) const
{
    const int* index = mTable.find(key);
    return index != nullptr ? *index : kNoKey;
}

cHcDispatchTableClassKeySet::cHcDispatchTableClassKeySet(cDeltaClass base) : mBaseClass(base)
{
    if (!base.getExists())
        return;
    // Make sure every record is registered before the enumeration starts.
    cDeltaMetaDataRegistry::getRegistered();
    cDeltaTypeEnumerator classes;
    int next = 0;
    while (classes.moveNextClass())
    {
        const cDeltaClass candidate = classes.getCurrent().getClass();
        if (!candidate.isA(base))
            continue;
        if (addKey(cFxName<char>(candidate.getName()), next))
            ++next;
    }
}

void* cHcDispatchTableBase::operator new(std::size_t size) noexcept
{
    return gHcMainMemory->alloc(static_cast<int>(size));
}

void cHcDispatchTableBase::operator delete(void* p, std::size_t size) noexcept
{
    if (p != nullptr)
        gHcMainMemory->free(p, static_cast<int>(size));
}

cHcDispatchTableBase::cHcDispatchTableBase(const cHcDispatchTableKeySet& keys, const char* ownerName)
    : mKeySet(&keys), mOwnerName(ownerName)
{
}

cHcDispatchTableBase::~cHcDispatchTableBase()
{
    // A non-null next link marks a table that is still in the registry.
    if (mRegistryLink.mNext != nullptr)
        gHcDispatchTableRegistry.remove(*this);
}
