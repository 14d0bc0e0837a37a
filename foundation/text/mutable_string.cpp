/*
 * Builds mutable strings. Every constructor and assignment makes a new record of its own and
 * copies characters into it, converting between char and char16_t where the source type differs.
 * Assignments and extend make the new record before releasing the old one. Extension copies the
 * text into a larger record, and the appending operators reassign the concatenation.
 */
#include "foundation/text/mutable_string.h"

#include <cstring>

#include "foundation/debug/debug_stream.h"
#include "foundation/text/string.h"
#include "foundation/text/string_functions.h"
#include "foundation/text/string_internal.h"

template <typename T> cFxMutableString<T>::cFxMutableString(int n) : cFxBaseString<T>()
{
    // Makes n characters that read as empty through the NUL at index 0; an n of 0 gives the empty
    // string.
    this->mHandle = FxMakeStringRecord<T>(n);
}

// Copies stop at the source's first NUL.
template <typename T>
cFxMutableString<T>::cFxMutableString(const cFxMutableString& other) : cFxBaseString<T>()
{
    this->mHandle =
        FxMakeStringRecordFrom<T, T>(FxStringLength(other.getCStr()), tFxCharSource<T>::fromString(other));
}

template <typename T>
cFxMutableString<T>::cFxMutableString(const cFxBaseString<T>& other) : cFxBaseString<T>()
{
    // The text is measured up to its first NUL, so a base string with inner NULs is cut there.
    this->mHandle =
        FxMakeStringRecordFrom<T, T>(FxStringLength(other.getCStr()), tFxCharSource<T>::fromString(other));
}

template <typename T>
cFxMutableString<T>::cFxMutableString(const cFxBaseString<tOther>& other) : cFxBaseString<T>()
{
    // For the other character type, each unit is converted while copying.
    this->mHandle = FxMakeStringRecordFrom<T, tOther>(FxStringLength(other.getCStr()),
                                                      tFxCharSource<tOther>::fromString(other));
}

template <typename T> cFxMutableString<T>::cFxMutableString(const T* s) : cFxBaseString<T>()
{
    this->mHandle = FxMakeStringRecordFrom<T, T>(FxStringLength(s), tFxCharSource<T>::fromPointer(s));
}

template <typename T> cFxMutableString<T>::cFxMutableString(const tOther* s) : cFxBaseString<T>()
{
    this->mHandle =
        FxMakeStringRecordFrom<T, tOther>(FxStringLength(s), tFxCharSource<tOther>::fromPointer(s));
}

template <typename T> cFxMutableString<T>::cFxMutableString(const T* s, int n) : cFxBaseString<T>()
{
    // Copies exactly n characters, NULs included.
    this->mHandle = FxMakeStringRecordFrom<T, T>(n, tFxCharSource<T>::fromPointer(s));
}

template <typename T> cFxMutableString<T>::cFxMutableString(const tOther* s, int n) : cFxBaseString<T>()
{
    this->mHandle = FxMakeStringRecordFrom<T, tOther>(n, tFxCharSource<tOther>::fromPointer(s));
}

// Assignments copy the whole record, NULs included; the new record is made
// before the old one is released, so a string assigned from itself keeps its
// text.
template <typename T> cFxMutableString<T>& cFxMutableString<T>::operator=(const cFxMutableString& other)
{
    return *this = static_cast<const cFxBaseString<T>&>(other);
}

template <typename T> cFxMutableString<T>& cFxMutableString<T>::operator=(const cFxBaseString<T>& other)
{
    sFxStringAccess::replaceHandle<T>(
        *this, FxMakeStringRecordFrom<T, T>(other.length(), tFxCharSource<T>::fromString(other)));
    return *this;
}

template <typename T> cFxMutableString<T>& cFxMutableString<T>::operator=(const T* s)
{
    sFxStringAccess::replaceHandle<T>(
        *this, FxMakeStringRecordFrom<T, T>(FxStringLength(s), tFxCharSource<T>::fromPointerInto(*this, s)));
    return *this;
}

template <typename T> void cFxMutableString<T>::extend(int n)
{
    const int oldLength = this->length();
    // A shorter record could not take the characters and their NUL.
    FxAssert(n >= oldLength);
    const FxCompactingHandle handle = FxMakeStringRecord<T>(n);
    // A handle of 0 arises only for an n of 0, which the assertion allows only for an empty
    // string; the string then stays empty.
    if (handle != 0)
    {
        T* dst = tFxStringInstance<T>::fromHandle(handle)->getChars();
        // For example, extending "abc" to 8 copies four units, the text and its NUL, and sets
        // index 8 to NUL. The length becomes 8 while the text still reads "abc".
        std::memcpy(dst, this->getCStr(), static_cast<size_t>(oldLength + 1) * sizeof(T));
        dst[n] = 0;
    }
    sFxStringAccess::replaceHandle<T>(*this, handle);
}

template <typename T> void cFxMutableString<T>::swap(cFxMutableString& other)
{
    // Only the handles are exchanged: holder counts are untouched and nothing is allocated.
    const FxCompactingHandle handle = this->mHandle;
    this->mHandle = other.mHandle;
    other.mHandle = handle;
}

template <typename T> cFxMutableString<T>& operator+=(cFxMutableString<T>& a, const cFxBaseString<T>& b)
{
    // Builds the concatenation, then copies it into a new record through assignment, so each +=
    // copies the whole text.
    a = a + b;
    return a;
}

template <typename T> cFxMutableString<T>& operator+=(cFxMutableString<T>& a, const T* b)
{
    a = a + b;
    return a;
}

// Both character types are instantiated here, with their += operators below.
template class cFxMutableString<char>;
template class cFxMutableString<char16_t>;

template cFxMutableString<char>& operator+=<char>(cFxMutableString<char>&, const cFxBaseString<char>&);
template cFxMutableString<char>& operator+=<char>(cFxMutableString<char>&, const char*);
template cFxMutableString<char16_t>& operator+=
    <char16_t>(cFxMutableString<char16_t>&, const cFxBaseString<char16_t>&);
template cFxMutableString<char16_t>& operator+=<char16_t>(cFxMutableString<char16_t>&, const char16_t*);
