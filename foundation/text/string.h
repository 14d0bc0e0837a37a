#pragma once

#include <cstdarg>

#include "foundation/text/base_string.h"

class cFxMutex;

// The shared immutable string. Copies between cFxStrings of one width share
// the record (one count increment); every other construction copies the
// characters into a record of exactly the needed size.
template <typename T> class cFxString : public cFxBaseString<T>
{
public:
    using tOther = typename tFxOtherWidth<T>::type;

    cFxString() = default;
    // Copies share the record: one count increment, without a call. The
    // count rises before the old record is released, so self-assignment
    // keeps the record.
    cFxString(const cFxString& other) : cFxBaseString<T>()
    {
        this->shareHandle(other.mHandle);
        this->mHandle = other.mHandle;
    }
    cFxString(const cFxBaseString<T>& other);
    cFxString(const cFxBaseString<tOther>& other);
    cFxString(const T* s);
    cFxString(const tOther* s);
    // Exactly n characters of s, NULs included; n must not be negative.
    cFxString(const T* s, int n);
    cFxString(const tOther* s, int n);
    ~cFxString() = default;

    cFxString& operator=(const cFxString& other)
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
    cFxString(cFxString&& other) noexcept : cFxBaseString<T>()
    {
        this->mHandle = other.mHandle;
        other.mHandle = 0;
    }
    cFxString& operator=(cFxString&& other) noexcept
    {
        if (this != &other)
        {
            const FxCompactingHandle handle = other.mHandle;
            other.mHandle = 0;
            this->replaceWithShared(handle);
        }
        return *this;
    }
    cFxString& operator=(const cFxBaseString<T>& other);
    cFxString& operator=(const T* s);

    // Index length gives the NUL; no check.
    T operator[](int i) const { return this->getCStr()[i]; }

    // printf-style formatting through the width's shared 4096-byte buffer; the
    // format string and its %s arguments are 8-bit for both widths. A result
    // longer than 4095 characters is cut there; a formatting error gives the
    // empty string.
    static cFxString format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static cFxString vFormat(const char* fmt, va_list args);

    static cFxString convertInt(long long value);
    static cFxString convertUInt(unsigned long long value);
    static cFxString convertFloat(double value);
    static cFxString convertChar(char c);

    // When on, formatting holds the width's format mutex.
    static void setThreadSafety(bool threadSafe);
    static cFxMutex& getFormatBufferMutex();

    static bool mIsThreadSafe;
    static FxCompactingHandle mStringFormatBuffer;
};

// The two texts joined.
template <typename T> cFxString<T> operator+(const cFxBaseString<T>& a, const cFxBaseString<T>& b);
template <typename T> cFxString<T> operator+(const cFxBaseString<T>& a, const T* b);
template <typename T> cFxString<T> operator+(const T* a, const cFxBaseString<T>& b);

extern template class cFxString<char>;
extern template class cFxString<char16_t>;
