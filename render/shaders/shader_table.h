// The tables of the console shader (passes, lights, stages, generators,
// indirect stages, texture-matrix effects): a count and its elements in the
// current main heap, sized by a count that a file gives and then filled by
// index. Files may index past the count they gave; such an element is
// refused with a message naming the table.
#pragma once

#include <cstdint>
#include <new>

#include "foundation/debug/debug_stream.h"
#include "render/shaders/shader_heap_internal.h"

template <class T> class tHcShaderTable
{
public:
    // `name` names the class and property, e.g. "cPass::Stage".
    explicit tHcShaderTable(const char* name) : mName(name) {}
    tHcShaderTable(const tHcShaderTable&) = delete;
    tHcShaderTable& operator=(const tHcShaderTable&) = delete;
    ~tHcShaderTable() { clear(); }

    // Drops the elements there were and makes `count` fresh ones (none for
    // 0); a negative count is refused.
    void resize(int count)
    {
        if (count < 0)
        {
            cDebugStream::outputError("%s cannot have %d elements", mName, count);
            return;
        }
        clear();
        mElements = hcShaderAllocArray<T>(count, mName);
        for (int i = 0; i < count; ++i)
            ::new (&mElements[i]) T();
        mCount = static_cast<uint32_t>(count);
    }

    bool set(int index, const T& value)
    {
        if (!isIndex(index))
        {
            cDebugStream::outputError("%s has %u elements: element %d refused", mName, mCount, index);
            return false;
        }
        mElements[index] = value;
        return true;
    }

    // Null outside the table.
    T* find(int index) const { return isIndex(index) ? &mElements[index] : nullptr; }
    T& operator[](uint32_t index) const { return mElements[index]; }
    uint32_t getCount() const { return mCount; }

    void clear()
    {
        for (uint32_t i = 0; i < mCount; ++i)
            mElements[i].~T();
        hcShaderFreeArray(mElements, static_cast<int>(mCount));
        mElements = nullptr;
        mCount = 0;
    }

private:
    bool isIndex(int index) const { return index >= 0 && static_cast<uint32_t>(index) < mCount; }

    const char* mName;
    uint32_t mCount = 0;
    T* mElements = nullptr;
};

// A table of objects it owns by pointer: replacing or dropping an element
// destroys it.
template <class T> class tHcOwningShaderTable
{
public:
    explicit tHcOwningShaderTable(const char* name) : mPointers(name) {}
    ~tHcOwningShaderTable() { clear(); }

    void resize(int count)
    {
        if (count >= 0)
            destroyAll();
        mPointers.resize(count);
    }

    // Takes ownership when stored; a refused object stays the caller's.
    bool set(int index, T* object)
    {
        T** slot = mPointers.find(index);
        if (slot != nullptr && *slot != object)
            delete *slot;
        return mPointers.set(index, object);
    }

    // Null outside the table and for an element never set.
    T* find(int index) const
    {
        T** slot = mPointers.find(index);
        return slot != nullptr ? *slot : nullptr;
    }
    uint32_t getCount() const { return mPointers.getCount(); }

    void clear()
    {
        destroyAll();
        mPointers.clear();
    }

private:
    void destroyAll()
    {
        for (uint32_t i = 0; i < mPointers.getCount(); ++i)
        {
            delete mPointers[i];
            mPointers[i] = nullptr;
        }
    }

    tHcShaderTable<T*> mPointers;
};
