#pragma once

// A doubly linked intrusive list of live objects, in the order they were
// added, that any thread adds to and takes off: every operation holds the
// list's mutex. The mutex is recursive, so an owner may hold it (getMutex)
// across a walk that destroys the elements it meets, each destructor taking
// its own element off.

#include "foundation/containers/intrusive_list.h"
#include "foundation/threads/mutex.h"

template <class T, int LinkOffset> class tFxLockedIntrusiveDList
{
public:
    tFxLockedIntrusiveDList() = default;
    tFxLockedIntrusiveDList(const tFxLockedIntrusiveDList&) = delete;
    tFxLockedIntrusiveDList& operator=(const tFxLockedIntrusiveDList&) = delete;

    void append(T& element)
    {
        cFxMutexLock lock(mMutex);
        mList.insertLast(element);
        ++mCount;
    }
    // Takes the element off; nothing happens when it is on no list.
    void remove(T& element)
    {
        cFxMutexLock lock(mMutex);
        if (cList::linkOf(element)->mNext == nullptr)
            return;
        mList.remove(element);
        --mCount;
    }
    T* getFirst()
    {
        cFxMutexLock lock(mMutex);
        return mList.getFirst();
    }
    int getCount()
    {
        cFxMutexLock lock(mMutex);
        return mCount;
    }
    bool contains(const T* element)
    {
        cFxMutexLock lock(mMutex);
        for (const T* each = mList.getFirst(); each != nullptr; each = mList.getNext(*each))
        {
            if (each == element)
                return true;
        }
        return false;
    }
    // Calls f with each element in order, the lock held (f must not take
    // elements off).
    template <class tFunction> void forEach(tFunction&& f)
    {
        cFxMutexLock lock(mMutex);
        for (T* each = mList.getFirst(); each != nullptr; each = mList.getNext(*each))
            f(*each);
    }
    cFxMutex& getMutex() { return mMutex; }

private:
    using cList = cFxIntrusiveDList<T, LinkOffset>;

    cFxMutex mMutex;
    cList mList;
    int mCount = 0;
};
