#pragma once

#include "foundation/text/string_instance.h"

template <typename T> class cFxString;
template <typename T> class cFxMutableString;
struct sFxStringAccess;

// Common base of every string kind (cFxString, cFxMutableString, cFxName):
// one compacting-heap handle to a tFxStringInstance record; the null handle
// is the empty string. The read-only operations below see the record's
// length, so NULs inside a record are ordinary characters to them.
//
// getCStr() points into the compacting heap: it is valid only until the
// next allocation in that heap, which may move the record.
template <typename T> class cFxBaseString
{
public:
    using tChar = T;

    cFxBaseString(const cFxBaseString&) = delete;
    cFxBaseString& operator=(const cFxBaseString&) = delete;
    // A holder that is not the last one drops out here, without a call.
    ~cFxBaseString()
    {
        if (mHandle != 0 && !tFxStringInstance<T>::dropHolderUnlessLast(mHandle))
            releaseInstance();
    }

    int length() const { return mHandle != 0 ? tFxStringInstance<T>::fromHandle(mHandle)->getSize() : 0; }
    const T* getCStr() const
    {
        return mHandle != 0 ? tFxStringInstance<T>::fromHandle(mHandle)->getChars()
                            : tFxStringInstance<T>::mEmptyChars;
    }
    void releaseInstance();

    cFxString<T> substring(int start, int end) const;
    int find(const cFxBaseString& text, int start = 0) const;
    int find(const T* text, int start = 0) const;
    int find(T c, int start = 0) const;
    bool startsWith(const T* prefix) const;
    bool endsWith(const T* suffix) const;
    cFxString<T> toUpper() const;
    cFxString<T> toLower() const;
    cFxString<T> replace(const T* what, const T* with, int start, int count) const;
    cFxString<T> replace(const cFxBaseString& what, const cFxBaseString& with, int start, int count) const;

    // Numbers at the start of the string; *count (when given) receives the
    // index at which parsing stopped. Radix -1 chooses it from a 0x, 0b or 0
    // prefix.
    long long parseInt(int* count, int radix) const;
    unsigned long long parseUInt(int* count, int radix) const;
    double parseFloat(int* count) const;

protected:
    cFxBaseString() = default;

    // Adds a holder to a record (nothing for the null handle), inline.
    static void shareHandle(FxCompactingHandle handle)
    {
        if (handle != 0)
            tFxStringInstance<T>::addHolder(handle);
    }
    // Holds `handle`, already shared for this object, in place of the record
    // held before, which loses this holder; only the last holder's release
    // makes a call.
    void replaceWithShared(FxCompactingHandle handle)
    {
        const FxCompactingHandle old = mHandle;
        mHandle = handle;
        if (old != 0 && !tFxStringInstance<T>::dropHolderUnlessLast(old))
            releaseLastHolder(old);
    }
    static void releaseLastHolder(FxCompactingHandle handle);

    FxCompactingHandle mHandle = 0;

    friend struct sFxStringAccess;
};

// Same length and same characters.
template <typename T> bool operator==(const cFxBaseString<T>& a, const cFxBaseString<T>& b);
template <typename T> bool operator==(const cFxBaseString<T>& a, const T* b);
template <typename T> bool operator!=(const cFxBaseString<T>& a, const cFxBaseString<T>& b);
template <typename T> bool operator!=(const cFxBaseString<T>& a, const T* b);

extern template class cFxBaseString<char>;
extern template class cFxBaseString<char16_t>;
