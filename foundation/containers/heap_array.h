#pragma once

// An array whose storage comes from an explicit heap. Storage is gained and
// released only by reserve(); the destructor releases nothing, so the owner
// gives the storage back first with reserve(0, nullptr).

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/heaps/memory_heap.h"

#include <climits>
#include <cstring>
#include <new>

template <class T> class cFxHeapArray
{
public:
    using ElementType = T;
    // Moves one element: destination storage first, source element second.
    using MoveFunction = void (*)(T&, T&);

    explicit cFxHeapArray(cFxMemoryHeap* heap = nullptr, bool zeroFill = false)
        : mHeap(heap), mZeroFill(zeroFill)
    {
    }
    cFxHeapArray(const cFxHeapArray&) = delete;
    cFxHeapArray& operator=(const cFxHeapArray&) = delete;

    // Changes the capacity to n, moving the first min(n, count) elements with
    // move. Returns false, leaving the array unchanged, when the heap cannot
    // supply the storage.
    bool reserve(int n, MoveFunction move)
    {
        FxAssertMsg(n >= 0, "Heap array cannot reserve %d elements", n);
        if (n < 0)
            return false;
        const int kept = n < mCount ? n : mCount;
        T* storage = nullptr;
        if (n > 0)
        {
            if (mHeap == nullptr || static_cast<long long>(n) * sizeof(T) > INT_MAX)
                return false;
            storage = static_cast<T*>(mHeap->alloc(static_cast<int>(n * sizeof(T))));
            if (storage == nullptr)
                return false;
            if (mZeroFill)
                std::memset(static_cast<void*>(storage), 0, n * sizeof(T));
            if (move != nullptr)
            {
                for (int i = 0; i < kept; ++i)
                    move(storage[i], *at(i));
            }
        }
        for (int i = 0; i < mCount; ++i)
            at(i)->~T();
        if (mData != nullptr)
            mHeap->free(mData, static_cast<int>(mCapacity * sizeof(T)));
        mData = storage;
        mCapacity = n;
        // Without a move function nothing was carried over, so no element of
        // the new storage is constructed.
        mCount = move != nullptr ? kept : 0;
        return true;
    }

    // Constructs default elements up to size, or destroys those from size up;
    // size stays within the capacity.
    void resize(int size)
    {
        FxAssertMsg(size >= 0 && size <= mCapacity, "Heap array cannot hold %d elements (capacity %d)", size,
                    mCapacity);
        if (size < 0 || size > mCapacity)
            return; // an assertion hook let execution go on
        for (int i = mCount; i < size; ++i)
            new (at(i)) T();
        for (int i = size; i < mCount; ++i)
            at(i)->~T();
        mCount = size;
    }

    T& operator[](int index) { return *at(index); }
    const T& operator[](int index) const { return *at(index); }
    int getCount() const { return mCount; }
    int getCapacity() const { return mCapacity; }
    T* getData() const { return mData; }
    cFxMemoryHeap* getHeap() const { return mHeap; }
    void setHeap(cFxMemoryHeap* heap) { mHeap = heap; }
    bool getZeroFill() const { return mZeroFill; }
    void setZeroFill(bool zeroFill) { mZeroFill = zeroFill; }

private:
    T* at(int index) const { return std::launder(mData + index); }

    int mCount = 0;
    int mCapacity = 0;
    T* mData = nullptr;
    cFxMemoryHeap* mHeap;
    bool mZeroFill;
};
