// The fixed-capacity lists of the shader group file's classes. Files say how
// many elements they hold, and a file may say more than a list can take: a
// full list refuses the element with a message naming the list, and the
// caller keeps the element (a load-time temporary, freed with the others).
#pragma once

#include <cstdint>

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

// Whether index lies in a table of count elements; when not, says so naming
// the table. Files index the tables they sized, and may get it wrong.
inline bool hcShaderTableIndexValid(int index, uint32_t count, const char* tableName)
{
    if (index >= 0 && static_cast<uint32_t>(index) < count)
        return true;
    cDebugStream::outputError("%s has %u elements: element %d refused", tableName, count, index);
    return false;
}

// Whether count can size a table; a negative count is refused, naming it.
inline bool hcShaderTableCountValid(int count, const char* tableName)
{
    if (count >= 0)
        return true;
    cDebugStream::outputError("%s cannot have %d elements", tableName, count);
    return false;
}
