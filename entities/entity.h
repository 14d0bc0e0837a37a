// The entity model: the entity base, the owner of one entity list, the single
// manager of all lists, the filtered iterator and the sortable-list record.
//
// Entities put themselves into their owner's list when they are constructed
// and take themselves out when they are destroyed. Entries never move: a
// removed entity leaves a hole that the next add fills, so every pass over a
// list (update, render, load, unload, destroy) follows entry order, and an
// entity may be destroyed while an iterator stands on it.
#pragma once

#include <cstdint>
#include <mutex>
#include <new>
#include <utility>

#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/text/string.h"

namespace Entity
{

class cEntityMngr;
class iEntityOwner;

// One entity list: its fixed capacity and its entries, each null (a hole) or
// an entity of the list's owner.
struct sEntityList
{
    int32_t mCapacity = 0;
    class iEntity** mItems = nullptr;
};

class iEntity
{
public:
    static constexpr int kDefaultUpdatePriority = 4;
    static constexpr int kDefaultRenderPriority = 3;

    // The full name is converted to 8-bit characters and split into name and
    // path; then the entity adds itself to its owner's list.
    iEntity(const iEntityOwner& owner, const void* type, cFxString<char16_t> fullName, cFxMemoryHeap* heap);
    iEntity(const iEntity&) = delete;
    iEntity& operator=(const iEntity&) = delete;

    virtual bool update(float time, float timeStep) = 0;
    virtual void render() = 0;
    // Draws the entity for a reflection; nothing calls it in the game.
    virtual void renderReflected() {}
    virtual void loadAssets(cFxMemoryHeap&) {}
    virtual void unloadAssets() {}
    virtual void trigger() {}

    // The only way to end an entity: runs the destructor, then gives the
    // memory back to the entity's heap, or to the global operator delete when
    // it has none.
    void destroy();

    // Full name, name (after the last "/") and path (up to and including the
    // last "/"; empty without one).
    void setFullName(cFxString<char> fullName);

    const iEntityOwner* getOwner() const { return mOwner; }
    cFxString<char> getName() const { return mName; }
    cFxString<char> getFullName() const { return mFullName; }
    cFxString<char> getPath() const { return mPath; }
    int getUpdatePriority() const { return mUpdatePriority; }
    int getRenderPriority() const { return mRenderPriority; }
    bool getIsToBeRendered() const { return mIsToBeRendered; }
    bool getIsHiddenInCutscene() const { return mIsHiddenInCutscene; }
    const void* getType() const { return mType; }
    cFxMemoryHeap* getHeap() const { return mHeap; }
    cFxMemoryHeap* getAssetHeap() const { return mAssetHeap; }
    void setAssetHeap(cFxMemoryHeap* heap) { mAssetHeap = heap; }
    void debug_setLuaCppType(cFxString<char> type) { mLuaCppType = type; }
    cFxString<char> debug_getLuaCppType() const { return mLuaCppType; }

    // Makes an entity of class tEntity from the arguments of its
    // constructor: its block comes from the heap when one is given (the
    // entity then belongs to that heap, and destroy gives the block back
    // there), else from the global operator new. Null when the heap has no
    // room.
    template <class tEntity, class... tArgs> static tEntity* create(cFxMemoryHeap* heap, tArgs&&... args)
    {
        void* block = heap != nullptr ? heap->alloc(static_cast<int>(sizeof(tEntity)))
                                      : ::operator new(sizeof(tEntity));
        if (block == nullptr)
            return nullptr;
        tEntity* entity = new (block) tEntity(std::forward<tArgs>(args)...);
        if (heap != nullptr)
        {
            entity->iEntity::mHeap = heap;
            entity->iEntity::mHeapBlockSize = static_cast<int>(sizeof(tEntity));
        }
        return entity;
    }

protected:
    // Removes the entity from its owner's list.
    virtual ~iEntity();

    // An entity is ended by destroy, never by a delete expression (which
    // would not compile outside the entity classes). The deallocation the
    // destructor names does nothing: destroy frees the memory itself.
    static void operator delete(void*) {}

    int mUpdatePriority = kDefaultUpdatePriority;
    int mRenderPriority = kDefaultRenderPriority;
    bool mIsToBeRendered = true;
    bool mIsHiddenInCutscene = false;

private:
    cFxString<char> mName;
    cFxString<char> mFullName;
    cFxString<char> mPath;
    const iEntityOwner* mOwner;
    const void* mType;
    cFxMemoryHeap* mHeap;
    cFxMemoryHeap* mAssetHeap = nullptr;
    cFxString<char> mLuaCppType;
    // The bytes create took from mHeap, handed back to it by destroy.
    int mHeapBlockSize = 0;
};

// One entity list of the manager, taken at construction for the owner's
// whole life.
class iEntityOwner
{
public:
    // A negative capacity counts as 0.
    iEntityOwner(cEntityMngr& manager, int capacity, cFxString<char> name);
    // Gives the list back; its entities must have been destroyed before.
    virtual ~iEntityOwner();
    iEntityOwner(const iEntityOwner&) = delete;
    iEntityOwner& operator=(const iEntityOwner&) = delete;

    // The first entity in entry order whose name (after the last "/") is
    // exactly `name`; null when none.
    iEntity* contains(const char* name) const;
    cFxString<char> getName() const { return mName; }
    cEntityMngr& getEntityMngr() const { return mManager; }

private:
    cEntityMngr& mManager;
    cFxString<char> mName;
};

// Every entity list of the program: 200 slots, each a list and its owner.
//
// Levels are built and torn down on the worker while the main thread walks
// the lists of running states: the slot table is locked. A list's entries
// are changed only by its own owner's code, on one thread at a time.
class cEntityMngr
{
public:
    static constexpr int kMaxLists = 200;

    cEntityMngr() = default;
    ~cEntityMngr();
    cEntityMngr(const cEntityMngr&) = delete;
    cEntityMngr& operator=(const cEntityMngr&) = delete;

    // Takes the first free slot for the owner with a list of `capacity` null
    // entries and returns its index. With all 200 slots taken the program
    // stops, naming the list.
    int createEntityList(iEntityOwner& owner, int capacity);
    // Frees the owner's list and its slot; its entities are not touched.
    void destroyEntityList(const iEntityOwner& owner);
    // The slot of the owner, searched from slot 0; -1 when none.
    int getEntityListIndex(const iEntityOwner& owner) const;
    // The list of a slot; null for a free slot or an index outside 0..199.
    sEntityList* getEntityList(int index) const;
    iEntityOwner* getEntityListOwner(int index) const;
    // Stores the entity in the first null entry of its owner's list. A full
    // list stops the program, naming the list.
    void addEntity(iEntity& entity);
    // Nulls the first entry holding the entity; nothing when none does.
    void removeEntity(const iEntity& entity);

    // The lists and their entities, on the debug stream.
    void debug_Dump() const;

private:
    int findSlot(const iEntityOwner& owner) const;

    mutable std::mutex mLock;
    sEntityList* mLists[kMaxLists] = {};
    iEntityOwner* mOwners[kMaxLists] = {};
};

// Walks an owner's list in entry order, over the non-null entries of that
// owner, optionally only those of one exact class (a derived class has a tag
// of its own and does not match its base's).
class cIterator
{
public:
    explicit cIterator(const iEntityOwner& owner);
    cIterator(const iEntityOwner& owner, const void* type);

    // Advances to the next matching entry; false at the end, and from then on.
    bool next();
    // The entity at the cursor; valid only after next returned true.
    iEntity* operator*() const { return mCurrent; }

private:
    cEntityMngr& mManager;
    const iEntityOwner& mOwner;
    const void* mType;
    int mListIndex;
    sEntityList* mList;
    int mCursor = -1;
    iEntity* mCurrent = nullptr;
};

// A count, kept by the level; nothing else uses it.
struct cSortableEntList
{
    int32_t mCount = 0;
};

} // namespace Entity
