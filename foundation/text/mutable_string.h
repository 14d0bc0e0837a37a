#pragma once

#include "foundation/text/base_string.h"

// A string that owns its record alone (count always 1) and is written in
// place. Its record may be longer than its text: as a C string the text ends
// at the first NUL, while length() is the record length (the capacity that
// tFxExtendingString grows).
//
// A getModCStr() pointer or operator[] reference is valid only until the
// next allocation in the compacting heap.
template <typename T> class cFxMutableString : public cFxBaseString<T>
{
public:
    using tOther = typename tFxOtherWidth<T>::type;

    cFxMutableString() = default;
    // A record of n characters whose first character and character n are NUL;
    // the others are for the caller to write.
    explicit cFxMutableString(int n);
    // Copies of the source's characters up to its first NUL.
    cFxMutableString(const cFxMutableString& other);
    cFxMutableString(const cFxBaseString<T>& other);
    cFxMutableString(const cFxBaseString<tOther>& other);
    cFxMutableString(const T* s);
    cFxMutableString(const tOther* s);
    // Exactly n characters, NULs included.
    cFxMutableString(const T* s, int n);
    cFxMutableString(const tOther* s, int n);
    ~cFxMutableString() = default;

    // Copies all characters of the source's record (its record length).
    cFxMutableString& operator=(const cFxMutableString& other);
    cFxMutableString& operator=(const cFxBaseString<T>& other);
    cFxMutableString& operator=(const T* s);

    // Moves the text into a new record of n characters (n >= length()),
    // keeping the characters and their NUL; character n is NUL.
    void extend(int n);

    T& operator[](int i) { return getModCStr()[i]; }
    T* getModCStr() { return const_cast<T*>(this->getCStr()); }

    void swap(cFxMutableString& other);
};

// a becomes a followed by b, in a new record.
template <typename T> cFxMutableString<T>& operator+=(cFxMutableString<T>& a, const cFxBaseString<T>& b);
template <typename T> cFxMutableString<T>& operator+=(cFxMutableString<T>& a, const T* b);

extern template class cFxMutableString<char>;
extern template class cFxMutableString<char16_t>;
