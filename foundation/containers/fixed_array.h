#pragma once

// An array of at most N elements stored inline, followed by the element
// count. Elements below the count are constructed; the rest is raw storage.
// The array never allocates; its owner keeps the count within N, and an
// insertion into a full array is a broken invariant (fatal stop).

#include "foundation/debug/debug_stream.h"

#include <new>

template <class T, int N> class cFxFixedArray
{
    static_assert(N > 0, "a fixed array needs room for at least one element");

public:
    using ElementType = T;
    static constexpr int kCapacity = N;

    cFxFixedArray() = default;
    cFxFixedArray(const cFxFixedArray&) = delete;
    cFxFixedArray& operator=(const cFxFixedArray&) = delete;
    ~cFxFixedArray() { removeAll(); }

    // Destroys the elements in ascending order and empties the array.
    void removeAll()
    {
        for (int i = 0; i < mCount; ++i)
            at(i)->~T();
        mCount = 0;
    }

    // Inserts value at index, moving the later elements up by one; an index
    // at or beyond the count appends.
    void insert(int index, const T& value)
    {
        FxAssertMsg(mCount < N, "Fixed array full: cannot add element %d of %d", mCount + 1, N);
        if (mCount >= N)
            return; // an assertion hook let execution go on
        if (index >= 0 && index < mCount)
        {
            // value may be one of our own elements, which the shift overwrites.
            T copy(value);
            new (at(mCount)) T(*at(mCount - 1));
            for (int i = mCount - 2; i >= index; --i)
                *at(i + 1) = *at(i);
            *at(index) = copy;
        }
        else
        {
            new (at(mCount)) T(value);
        }
        ++mCount;
    }

    void add(const T& value) { insert(mCount, value); }

    // Constructs default elements up to size, or destroys those from size up.
    void resize(int size)
    {
        FxAssertMsg(size >= 0 && size <= N, "Fixed array cannot hold %d elements (capacity %d)", size, N);
        if (size < 0 || size > N)
            return;
        for (int i = mCount; i < size; ++i)
            new (at(i)) T();
        for (int i = size; i < mCount; ++i)
            at(i)->~T();
        mCount = size;
    }

    T& operator[](int index) { return *at(index); }
    const T& operator[](int index) const { return *at(index); }
    int getCount() const { return mCount; }

private:
    T* at(int index) { return std::launder(reinterpret_cast<T*>(mStorage) + index); }
    const T* at(int index) const { return std::launder(reinterpret_cast<const T*>(mStorage) + index); }

    alignas(T) unsigned char mStorage[sizeof(T) * N];
    int mCount = 0;
};
