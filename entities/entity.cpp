/*
 * Keeps each entity in the list of its owner: the entity adds itself when constructed and removes
 * itself when destroyed. The manager holds a fixed number of slots, each pairing an owner with an
 * array of entity pointers whose null entries are free. cIterator walks one owner's array,
 * filtered by owner and optionally by exact type. The mutex guards the slot tables; findSlot
 * itself takes no lock and relies on its callers.
 */
#include "entities/entity.h"

#include <cstring>

#include "foundation/debug/debug_stream.h"

namespace Entity
{

// ---------------------------------------------------------------------------
// iEntity
// ---------------------------------------------------------------------------

iEntity::iEntity(const iEntityOwner& owner, const void* type, cFxString<char16_t> fullName,
                 cFxMemoryHeap* heap)
    : mOwner(&owner), mType(type), mHeap(heap), mLuaCppType("code only")
{
    setFullName(cFxString<char>(fullName));
    owner.getEntityMngr().addEntity(*this);
}

iEntity::~iEntity()
{
    mOwner->getEntityMngr().removeEntity(*this);
}

void iEntity::destroy()
{
    // Heap and size are read first, as the members are gone once the destructor has run.
    cFxMemoryHeap* heap = mHeap;
    const int size = mHeapBlockSize;
    // The block begins where the most derived object does.
    void* block = dynamic_cast<void*>(this);
    this->~iEntity();
    if (heap != nullptr)
        heap->free(block, size);
    else
        ::operator delete(block);
}

void iEntity::setFullName(cFxString<char> fullName)
{
    mFullName = fullName;
    const char* text = fullName.getCStr();
    const char* slash = std::strrchr(text, '/');
    if (slash == nullptr)
    {
        mName = fullName;
        mPath = cFxString<char>();
        return;
    }
    // "levels/a/door" gives name "door" and path "levels/a/", since split + 1 keeps the slash; a
    // name without a slash has an empty path.
    const int split = static_cast<int>(slash - text);
    mName = cFxString<char>(slash + 1);
    mPath = cFxString<char>(text, split + 1);
}

// ---------------------------------------------------------------------------
// iEntityOwner
// ---------------------------------------------------------------------------

iEntityOwner::iEntityOwner(cEntityMngr& manager, int capacity, cFxString<char> name)
    : mManager(manager), mName(name)
{
    // A negative capacity is taken as 0; such a list holds no entity, and the first add stops with
    // a message.
    manager.createEntityList(*this, capacity < 0 ? 0 : capacity);
}

iEntityOwner::~iEntityOwner()
{
    mManager.destroyEntityList(*this);
}

iEntity* iEntityOwner::contains(const char* name) const
{
    cIterator it(*this);
    while (it.next())
    {
        // The first entity whose short name matches is returned.
        if ((*it)->getName() == name)
            return *it;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// cEntityMngr
// ---------------------------------------------------------------------------

cEntityMngr::~cEntityMngr()
{
    // Lists whose owners outlive the manager would be left dangling; the
    // records at least go back.
    for (sEntityList* list : mLists)
    {
        if (list != nullptr)
        {
            delete[] list->mItems;
            delete list;
        }
    }
}

int cEntityMngr::findSlot(const iEntityOwner& owner) const
{
    for (int i = 0; i < kMaxLists; ++i)
    {
        if (mOwners[i] == &owner)
            return i;
    }
    return -1;
}

int cEntityMngr::createEntityList(iEntityOwner& owner, int capacity)
{
    std::lock_guard<std::mutex> lock(mLock);
    for (int i = 0; i < kMaxLists; ++i)
    {
        if (mOwners[i] != nullptr)
            continue;
        sEntityList* list = new sEntityList;
        list->mCapacity = capacity;
        // At least one pointer is allocated, though only capacity entries are ever used; all start
        // null.
        list->mItems = new iEntity*[capacity > 0 ? capacity : 1]();
        mLists[i] = list;
        mOwners[i] = &owner;
        return i;
    }
    cDebugStream::stopMsg("Entity::cEntityMngr: no free list for \"%s\": all %d lists are in use",
                          owner.getName().getCStr(), kMaxLists);
}

void cEntityMngr::destroyEntityList(const iEntityOwner& owner)
{
    std::lock_guard<std::mutex> lock(mLock);
    const int slot = findSlot(owner);
    // An owner without a list is ignored.
    if (slot < 0)
        return;
    delete[] mLists[slot]->mItems;
    delete mLists[slot];
    mLists[slot] = nullptr;
    mOwners[slot] = nullptr;
}

int cEntityMngr::getEntityListIndex(const iEntityOwner& owner) const
{
    std::lock_guard<std::mutex> lock(mLock);
    return findSlot(owner);
}

sEntityList* cEntityMngr::getEntityList(int index) const
{
    // A bad index, such as the -1 findSlot gives for an unregistered owner, yields null without
    // taking the lock.
    if (index < 0 || index >= kMaxLists)
        return nullptr;
    std::lock_guard<std::mutex> lock(mLock);
    return mLists[index];
}

iEntityOwner* cEntityMngr::getEntityListOwner(int index) const
{
    if (index < 0 || index >= kMaxLists)
        return nullptr;
    std::lock_guard<std::mutex> lock(mLock);
    return mOwners[index];
}

void cEntityMngr::addEntity(iEntity& entity)
{
    sEntityList* list = nullptr;
    {
        std::lock_guard<std::mutex> lock(mLock);
        const int slot = findSlot(*entity.getOwner());
        list = slot >= 0 ? mLists[slot] : nullptr;
    }
    if (list == nullptr)
        cDebugStream::stopMsg("Entity::cEntityMngr: \"%s\" has no list for \"%s\"",
                              entity.getOwner()->getName().getCStr(), entity.getFullName().getCStr());
    // The entity takes the first free slot; a full list stops with a message.
    for (int i = 0; i < list->mCapacity; ++i)
    {
        if (list->mItems[i] == nullptr)
        {
            list->mItems[i] = &entity;
            return;
        }
    }
    cDebugStream::stopMsg("Entity::cEntityMngr: list \"%s\" is full (%d entities): cannot add \"%s\"",
                          entity.getOwner()->getName().getCStr(), list->mCapacity,
                          entity.getFullName().getCStr());
}

void cEntityMngr::removeEntity(const iEntity& entity)
{
    sEntityList* list = nullptr;
    {
        std::lock_guard<std::mutex> lock(mLock);
        const int slot = findSlot(*entity.getOwner());
        list = slot >= 0 ? mLists[slot] : nullptr;
    }
    if (list == nullptr)
        return;
    for (int i = 0; i < list->mCapacity; ++i)
    {
        if (list->mItems[i] == &entity)
        {
            list->mItems[i] = nullptr;
            return;
        }
    }
}

void cEntityMngr::debug_Dump() const
{
    std::lock_guard<std::mutex> lock(mLock);
    cDebugStream::outputString("\nEntity Lists...\n");
    for (int slot = 0; slot < kMaxLists; ++slot)
    {
        const iEntityOwner* owner = mOwners[slot];
        if (owner == nullptr)
            continue;
        const sEntityList& list = *mLists[slot];
        cDebugStream::outputString("List %d, size %d owned by %s %p contains ...\n", slot, list.mCapacity,
                                   owner->getName().getCStr(), static_cast<const void*>(owner));
        for (int i = 0; i < list.mCapacity; ++i)
        {
            if (list.mItems[i] != nullptr)
                cDebugStream::outputString("%d. %s\n", i, list.mItems[i]->getFullName().getCStr());
        }
    }
}

// ---------------------------------------------------------------------------
// cIterator
// ---------------------------------------------------------------------------

cIterator::cIterator(const iEntityOwner& owner) : cIterator(owner, nullptr) {}

cIterator::cIterator(const iEntityOwner& owner, const void* type)
    : mManager(owner.getEntityMngr()), mOwner(owner), mType(type),
      mListIndex(mManager.getEntityListIndex(owner)), mList(mManager.getEntityList(mListIndex))
{
}

bool cIterator::next()
{
    mCurrent = nullptr;
    if (mList == nullptr)
        return false;
    // mCursor is advanced before it is read, so after a true result it names the current entity's
    // slot.
    while (++mCursor < mList->mCapacity)
    {
        iEntity* entity = mList->mItems[mCursor];
        // Only entities still belonging to this owner are yielded.
        if (entity == nullptr || entity->getOwner() != &mOwner)
            continue;
        // The type is matched by exact pointer, so an entity of a derived type is not yielded.
        if (mType != nullptr && entity->getType() != mType)
            continue;
        mCurrent = entity;
        return true;
    }
    // Stays at the end: later calls keep returning false.
    mCursor = mList->mCapacity;
    return false;
}

} // namespace Entity
