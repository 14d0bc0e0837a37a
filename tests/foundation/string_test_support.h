#pragma once

// Helpers shared by the string, name and error-object tests: the record
// behind a string, and the stop text printed by death tests.

#include <cstdio>

#include "foundation/text/base_string.h"
#include "foundation/memory/compacting/compacting_memory.h"
#include "foundation/debug/debug_stream.h"
#include "foundation/text/string_instance.h"

namespace string_test
{

template <typename T> const tFxStringInstance<T>* recordOf(const cFxBaseString<T>& s)
{
    return reinterpret_cast<const tFxStringInstance<T>*>(reinterpret_cast<const unsigned char*>(s.getCStr()) -
                                                         tFxStringInstance<T>::kCharsOffset);
}

template <typename T> unsigned long allocationSizeOf(const cFxBaseString<T>& s)
{
    return cFxCompactingMemoryManager::getAllocationSize(const_cast<tFxStringInstance<T>*>(recordOf(s)));
}

template <typename T> FxCompactingHandle handleOf(const cFxBaseString<T>& s)
{
    return cFxCompactingMemoryManager::findHandle(const_cast<tFxStringInstance<T>*>(recordOf(s)));
}

template <typename T> int countOf(const cFxBaseString<T>& s)
{
    return recordOf(s)->mReferenceCount;
}

inline unsigned long arraysFreeUnits()
{
    return tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt()->getArraysHeap().getFreeUnits();
}

inline void printStopText()
{
    std::fprintf(stderr, "STOP[%s]\n", cDebugStream::mStopBuf);
}

// For the statement of a death test: the stop text reaches stderr.
inline void showStopText()
{
    cDebugStream::mTidyupCallback = &printStopText;
}

} // namespace string_test
