#pragma once

#include "foundation/text/mutable_string.h"
#include "foundation/text/string.h"

// A string built by appending. Its text is a mutable string whose record
// length is the capacity; when an append does not fit, the capacity becomes
// twice the length needed, so appending one character at a time costs
// amortised constant time. The character at the used length is always NUL.
template <typename T> class tFxExtendingString
{
public:
    tFxExtendingString();
    tFxExtendingString(const tFxExtendingString&) = delete;
    tFxExtendingString& operator=(const tFxExtendingString&) = delete;
    ~tFxExtendingString() = default;

    // Appends the first n characters of s.
    void append(const T* s, int n);
    tFxExtendingString& operator+=(T c);

    int length() const { return mUsedLength; }
    int capacity() const { return mText.length(); }
    // A copy of the used characters.
    cFxString<T> getString() const;

private:
    cFxMutableString<T> mText;
    int mUsedLength;
};

extern template class tFxExtendingString<char>;
extern template class tFxExtendingString<char16_t>;
