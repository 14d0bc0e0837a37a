// The fixed-capacity lists of the shader group file's classes. Files say how
// many elements they hold, and a file may say more than a list can take: a
// full list refuses the element with a message naming the list, and the
// caller keeps the element (a load-time temporary, freed with the others).
#pragma once

#include "foundation/containers/fixed_array.h"
#include "foundation/debug/debug_stream.h"

template <class T, int N> class tHcShaderList
{
public:
    static constexpr int kCapacity = N;

    // `listName` names the class and property, e.g. "cHcShaderGroup::Shader".
    bool insert(const T& element, const char* listName)
    {
        if (mItems.getCount() >= N)
        {
            cDebugStream::outputError("%s holds at most %d elements: element %d refused", listName, N,
                                      mItems.getCount() + 1);
            return false;
        }
        mItems.add(element);
        return true;
    }

    // Drops the elements from `count` on (their owner has dealt with them).
    void truncate(int count)
    {
        if (count >= 0 && count < mItems.getCount())
            mItems.resize(count);
    }

    int getCount() const { return mItems.getCount(); }
    T& operator[](int index) { return mItems[index]; }
    const T& operator[](int index) const { return mItems[index]; }

private:
    cFxFixedArray<T, N> mItems;
};
