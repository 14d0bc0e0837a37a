#include "entities/entity.h"

namespace Entity
{

iEntityOwner::iEntityOwner(cEntityMngr& manager, int capacity, cFxString<char> name)
    : mManager(manager), mName(name)
{
    mList = manager.takeList(this);
    if (mList >= 0 && capacity > 0)
    {
        mCapacity = capacity;
        mEntities = new iEntity*[capacity]();
    }
}

iEntityOwner::~iEntityOwner()
{
    delete[] mEntities;
    if (mList >= 0)
        mManager.giveBackList(mList);
}

iEntity* iEntityOwner::contains(const char* shortName) const
{
    for (int i = 0; i < mCount; ++i)
    {
        if (mEntities[i]->getName() == shortName)
            return mEntities[i];
    }
    return nullptr;
}

iEntity* iEntityOwner::contains(const cFxString<char>& shortName) const
{
    for (int i = 0; i < mCount; ++i)
    {
        if (mEntities[i]->getName() == shortName)
            return mEntities[i];
    }
    return nullptr;
}

bool iEntityOwner::add(iEntity* entity)
{
    if (entity == nullptr || mCount >= mCapacity)
        return false;
    mEntities[mCount++] = entity;
    return true;
}

int cEntityMngr::takeList(iEntityOwner* owner)
{
    std::lock_guard<std::mutex> lock(mLock);
    for (int i = 0; i < kMaxLists; ++i)
    {
        if (mLists[i] == nullptr)
        {
            mLists[i] = owner;
            return i;
        }
    }
    return -1;
}

void cEntityMngr::giveBackList(int list)
{
    std::lock_guard<std::mutex> lock(mLock);
    if (list >= 0 && list < kMaxLists)
        mLists[list] = nullptr;
}

int cEntityMngr::getListsInUse() const
{
    std::lock_guard<std::mutex> lock(mLock);
    int count = 0;
    for (const iEntityOwner* owner : mLists)
        count += owner != nullptr ? 1 : 0;
    return count;
}

} // namespace Entity
