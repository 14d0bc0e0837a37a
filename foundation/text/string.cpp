/*
 * Makes the shared immutable string's records and the texts derived from them. Each constructor
 * and assignment defined here copies characters through copyOf into a new record, converting when
 * the source has the other width. Formatting writes into one block per width in the compacting
 * memory, made on first use, then copies the written characters out; with thread safety on, a
 * mutex that is never destroyed guards the block across both steps. Integer texts are built in a
 * stack buffer, and joins go through FxJoinStrings.
 */
#include "foundation/text/string.h"

#include <cstdio>
#include <new>

#include "foundation/text/mutable_string.h"
#include "foundation/text/string_functions.h"
#include "foundation/text/string_internal.h"
#include "foundation/threads/mutex.h"

namespace
{

// One block per width, so a formatted text holds at most 4095 characters.
constexpr int kFormatBufferSize = 4096;

// T is the width of the new record and S that of the source; when they differ,
// FxMakeStringRecordFrom converts while copying.
template <typename T, typename S> FxCompactingHandle copyOf(int n, const tFxCharSource<S>& src)
{
    return FxMakeStringRecordFrom<T, S>(n, src);
}

} // namespace

template <typename T> bool cFxString<T>::mIsThreadSafe = false;

// The null handle until the first vFormat allocates the block, which is then kept for every later
// call.
template <typename T> FxCompactingHandle cFxString<T>::mStringFormatBuffer = 0;

template <typename T> cFxString<T>::cFxString(const cFxBaseString<T>& other) : cFxBaseString<T>()
{
    this->mHandle = copyOf<T>(other.length(), tFxCharSource<T>::fromString(other));
}

template <typename T> cFxString<T>::cFxString(const cFxBaseString<tOther>& other) : cFxBaseString<T>()
{
    this->mHandle = copyOf<T>(other.length(), tFxCharSource<tOther>::fromString(other));
}

template <typename T> cFxString<T>::cFxString(const T* s) : cFxBaseString<T>()
{
    this->mHandle = copyOf<T>(FxStringLength(s), tFxCharSource<T>::fromPointer(s));
}

template <typename T> cFxString<T>::cFxString(const tOther* s) : cFxBaseString<T>()
{
    this->mHandle = copyOf<T>(FxStringLength(s), tFxCharSource<tOther>::fromPointer(s));
}

template <typename T> cFxString<T>::cFxString(const T* s, int n) : cFxBaseString<T>()
{
    this->mHandle = copyOf<T>(n, tFxCharSource<T>::fromPointer(s));
}

template <typename T> cFxString<T>::cFxString(const tOther* s, int n) : cFxBaseString<T>()
{
    this->mHandle = copyOf<T>(n, tFxCharSource<tOther>::fromPointer(s));
}

template <typename T> cFxString<T>& cFxString<T>::operator=(const cFxBaseString<T>& other)
{
    sFxStringAccess::replaceHandle<T>(*this, copyOf<T>(other.length(), tFxCharSource<T>::fromString(other)));
    return *this;
}

template <typename T> cFxString<T>& cFxString<T>::operator=(const T* s)
{
    sFxStringAccess::replaceHandle<T>(
        *this, copyOf<T>(FxStringLength(s), tFxCharSource<T>::fromPointerInto(*this, s)));
    return *this;
}

template <typename T> cFxString<T> cFxString<T>::format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    cFxString result = vFormat(fmt, args);
    va_end(args);
    return result;
}

template <typename T> cFxString<T> cFxString<T>::vFormat(const char* fmt, va_list args)
{
    // The flag is read once, so the release below matches the wait even if setThreadSafety is
    // called in between.
    const bool locked = mIsThreadSafe;
    if (locked)
    {
        getFormatBufferMutex().wait();
    }
    if (mStringFormatBuffer == 0)
    {
        mStringFormatBuffer = FxAllocateStringBlock(kFormatBufferSize);
    }
    // The address is fetched only after the allocation, since allocating in the compacting heap
    // may move blocks.
    char* buffer = static_cast<char*>(
        tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt()->getAddress(mStringFormatBuffer));
    // vsnprintf returns the length the full text would have, or a negative value on error; a
    // 5000-character result leaves 4095 characters and a NUL in the buffer, and n is clamped from
    // 5000 to 4095.
    int n = std::vsnprintf(buffer, kFormatBufferSize, fmt, args);
    if (n < 0)
    {
        n = 0;
    }
    else if (n > kFormatBufferSize - 1)
    {
        n = kFormatBufferSize - 1;
    }
    cFxString result;
    // The block is named by handle, not by the buffer pointer, because copyOf allocates and may
    // move the block before reading it.
    result.mHandle = copyOf<T>(n, tFxCharSource<char>::fromBlock(mStringFormatBuffer));
    // The lock is held through the copy, so no other thread can overwrite the buffer before its
    // text is taken.
    if (locked)
    {
        getFormatBufferMutex().release();
    }
    return result;
}

namespace
{

// Digits are written from the end of scratch backwards, so no reversal is needed; for 305 and
// negative, pos falls from 25 to 21 and the text is the 4 characters -305.
template <typename T> cFxString<T> decimalText(unsigned long long magnitude, bool negative)
{
    // 20 digits of 2^64 - 1 or a sign and 19 digits of 2^63 at most.
    char scratch[25];
    int pos = static_cast<int>(sizeof scratch);
    // Zero needs its digit written here, since the loop below emits none for it.
    if (magnitude == 0)
    {
        scratch[--pos] = '0';
    }
    while (magnitude != 0)
    {
        scratch[--pos] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    if (negative)
    {
        scratch[--pos] = '-';
    }
    return cFxString<T>(scratch + pos, static_cast<int>(sizeof scratch) - pos);
}

} // namespace

template <typename T> cFxString<T> cFxString<T>::convertInt(long long value)
{
    const bool negative = value < 0;
    const unsigned long long bits = static_cast<unsigned long long>(value);
    // 0ull - bits gives the magnitude without signed overflow: for the lowest long long both bits
    // and its negation are 2^63.
    return decimalText<T>(negative ? 0ull - bits : bits, negative);
}

template <typename T> cFxString<T> cFxString<T>::convertUInt(unsigned long long value)
{
    return decimalText<T>(value, false);
}

template <typename T> cFxString<T> cFxString<T>::convertFloat(double value)
{
    // Goes through format, so it uses the shared buffer and, when on, its lock.
    return format("%g", value);
}

template <typename T> cFxString<T> cFxString<T>::convertChar(char c)
{
    return format("%c", c);
}

template <typename T> void cFxString<T>::setThreadSafety(bool threadSafe)
{
    mIsThreadSafe = threadSafe;
}

template <typename T> cFxMutex& cFxString<T>::getFormatBufferMutex()
{
    // Never destroyed, so formatting stays possible while static objects are
    // destroyed at exit.
    alignas(cFxMutex) static unsigned char storage[sizeof(cFxMutex)];
    static cFxMutex* const staticBufferMutex = ::new (static_cast<void*>(storage)) cFxMutex();
    return *staticBufferMutex;
}

// ---------------------------------------------------------------------------
// Joining
// ---------------------------------------------------------------------------

namespace
{

// The join builds an exactly sized record in a mutable string, then the cFxString constructor
// copies its length() characters into a second record; the first is released when text goes out of
// scope.
template <typename T>
cFxString<T> joined(const tFxCharSource<T>& a, int la, const tFxCharSource<T>& b, int lb)
{
    cFxMutableString<T> text;
    sFxStringAccess::setHandle(text, FxJoinStrings(a, la, b, lb));
    return cFxString<T>(static_cast<const cFxBaseString<T>&>(text));
}

} // namespace

template <typename T> cFxString<T> operator+(const cFxBaseString<T>& a, const cFxBaseString<T>& b)
{
    return joined(tFxCharSource<T>::fromString(a), a.length(), tFxCharSource<T>::fromString(b), b.length());
}

template <typename T> cFxString<T> operator+(const cFxBaseString<T>& a, const T* b)
{
    // A string contributes its record length, a pointer its characters up to the first NUL.
    return joined(tFxCharSource<T>::fromString(a), a.length(), tFxCharSource<T>::fromPointer(b),
                  FxStringLength(b));
}

template <typename T> cFxString<T> operator+(const T* a, const cFxBaseString<T>& b)
{
    return joined(tFxCharSource<T>::fromPointer(a), FxStringLength(a), tFxCharSource<T>::fromString(b),
                  b.length());
}

template class cFxString<char>;
template class cFxString<char16_t>;

#define FX_INSTANTIATE_STRING_JOIN(T)                                                                        \
    template cFxString<T> operator+<T>(const cFxBaseString<T>&, const cFxBaseString<T>&);                    \
    template cFxString<T> operator+<T>(const cFxBaseString<T>&, const T*);                                   \
    template cFxString<T> operator+<T>(const T*, const cFxBaseString<T>&);

FX_INSTANTIATE_STRING_JOIN(char)
FX_INSTANTIATE_STRING_JOIN(char16_t)
