#pragma once

#include <type_traits>

#include "foundation/text/base_string.h"

// An interned name: every name of one text and width shares one record,
// registered in the width's intern table (tFxStringInstance<T>::mHash), so
// two names are equal exactly when they hold the same record. The empty
// name is the null handle and is never registered. A name never adopts a
// plain string's record.
//
// Interning and the release of a record's last holder take the compacting
// memory's lock, under which records are read; reference counts are atomic,
// so names of one width may be made, copied and released on several
// threads.
template <typename T> class cFxName : public cFxBaseString<T>
{
public:
    using tOther = typename tFxOtherWidth<T>::type;

    cFxName() = default;
    // Copies share the record: one count increment, without a call. The
    // count rises before the old record is released, so self-assignment
    // keeps the record.
    cFxName(const cFxName& other) : cFxBaseString<T>()
    {
        this->shareHandle(other.mHandle);
        this->mHandle = other.mHandle;
    }
    cFxName(const T* s);
    cFxName(const cFxBaseString<T>& s);
    // Converted to this width first (8 to 16 bits sign-extends, 16 to 8 keeps
    // the low byte), then interned.
    cFxName(const cFxBaseString<tOther>& s);
    cFxName(const tOther* s) requires std::is_same_v<T, char>;
    ~cFxName() = default;

    cFxName& operator=(const cFxName& other)
    {
        // Already holding the record: nothing changes, no count is touched.
        if (this->mHandle == other.mHandle)
            return *this;
        this->shareHandle(other.mHandle);
        this->replaceWithShared(other.mHandle);
        return *this;
    }
    // A move takes the record over: no count changes and no call, so a
    // temporary never touches the lock; the source is left empty.
    cFxName(cFxName&& other) noexcept : cFxBaseString<T>()
    {
        this->mHandle = other.mHandle;
        other.mHandle = 0;
    }
    cFxName& operator=(cFxName&& other) noexcept
    {
        if (this != &other)
        {
            const FxCompactingHandle handle = other.mHandle;
            other.mHandle = 0;
            this->replaceWithShared(handle);
        }
        return *this;
    }
    cFxName& operator=(const cFxBaseString<T>& s);
    cFxName& operator=(const T* s);

    template <typename U> friend bool operator==(const cFxName<U>& a, const cFxName<U>& b);
};

// Identity of the record: one comparison of handles.
template <typename T> inline bool operator==(const cFxName<T>& a, const cFxName<T>& b)
{
    return a.mHandle == b.mHandle;
}
template <typename T> inline bool operator!=(const cFxName<T>& a, const cFxName<T>& b)
{
    return !(a == b);
}

extern template class cFxName<char>;
extern template class cFxName<char16_t>;
