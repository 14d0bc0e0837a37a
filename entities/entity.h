// Entities and their lists. Stand-in until the entity subsystem lands: the
// base class, the list owner and the manager of 200 lists, as far as levels
// and gamestates drive them.
#pragma once

#include <mutex>

#include "foundation/text/string.h"

namespace Entity
{

class iEntity
{
public:
    static constexpr int kDefaultUpdatePriority = 4;
    static constexpr int kDefaultRenderPriority = 3;

    explicit iEntity(cFxString<char> name) : mName(name) {}
    virtual ~iEntity() = default;
    iEntity(const iEntity&) = delete;
    iEntity& operator=(const iEntity&) = delete;

    virtual bool update(float simTime, float dt) = 0;
    virtual void render() = 0;
    virtual void loadAssets() {}
    virtual void unloadAssets() {}
    virtual int getUpdatePriority() const { return kDefaultUpdatePriority; }
    virtual int getRenderPriority() const { return kDefaultRenderPriority; }
    virtual bool getIsToBeRendered() const { return true; }

    // Runs the destructor and frees the entity.
    void destroy() { delete this; }
    const cFxString<char>& getName() const { return mName; }
    // The path of the entity's Lua table; its short name until set.
    const cFxString<char>& getFullName() const { return mFullName.length() > 0 ? mFullName : mName; }
    void setFullName(cFxString<char> fullName) { mFullName = fullName; }
    // The exact class's tag (the address of its mDummyType); null for classes
    // without one.
    virtual const void* getType() const { return nullptr; }

private:
    cFxString<char> mName;
    cFxString<char> mFullName;
};

// An entity that owns a render-to-texture target: what is rendered between
// begin and end goes into its target.
class cRenderToTextureEntity : public iEntity
{
public:
    using iEntity::iEntity;
    virtual void begin() {}
    virtual void end() {}
};

class cEntityMngr;

// One entity list of the manager, taken at construction and given back at
// destruction.
class iEntityOwner
{
public:
    iEntityOwner(cEntityMngr& manager, int capacity, cFxString<char> name);
    virtual ~iEntityOwner();
    iEntityOwner(const iEntityOwner&) = delete;
    iEntityOwner& operator=(const iEntityOwner&) = delete;

    const cFxString<char>& getName() const { return mName; }
    // The first entity of the list with that short name, or null.
    iEntity* contains(const char* shortName) const;
    iEntity* contains(const cFxString<char>& shortName) const;
    // False when the list is full (or was never given a slot).
    bool add(iEntity* entity);
    int getCount() const { return mCount; }
    int getCapacity() const { return mCapacity; }
    iEntity* getEntity(int i) const { return (i >= 0 && i < mCount) ? mEntities[i] : nullptr; }
    cEntityMngr& getEntityMngr() const { return mManager; }

private:
    cEntityMngr& mManager;
    cFxString<char> mName;
    int mList = -1;
    int mCapacity = 0;
    int mCount = 0;
    iEntity** mEntities = nullptr;
};

// A walk over one owner's entities in list order, optionally only those
// whose class tag is exactly the one given.
class cIterator
{
public:
    explicit cIterator(const iEntityOwner& owner, const void* classTag = nullptr)
        : mOwner(owner), mClassTag(classTag)
    {
    }
    // Moves to the next matching entity; false at the end (and after it).
    bool next()
    {
        while (++mIndex < mOwner.getCount())
        {
            iEntity* entity = mOwner.getEntity(mIndex);
            if (entity != nullptr && (mClassTag == nullptr || entity->getType() == mClassTag))
                return true;
        }
        mIndex = mOwner.getCount();
        return false;
    }
    iEntity* operator*() const { return mOwner.getEntity(mIndex); }

private:
    const iEntityOwner& mOwner;
    const void* mClassTag;
    int mIndex = -1;
};

class cEntityMngr
{
public:
    static constexpr int kMaxLists = 200;

    cEntityMngr() = default;
    cEntityMngr(const cEntityMngr&) = delete;
    cEntityMngr& operator=(const cEntityMngr&) = delete;

    // Lists are taken and given back by the loading thread and the main
    // thread alike: the slot table is locked. -1 when all are taken.
    int takeList(iEntityOwner* owner);
    void giveBackList(int list);
    int getListsInUse() const;

private:
    mutable std::mutex mLock;
    iEntityOwner* mLists[kMaxLists] = {};
};

} // namespace Entity
