/*
 * Free functions over NUL-terminated arrays and string records of both widths: length, forward and
 * reverse search, substrings, comparison mapped onto caller-chosen results, and joining. A length
 * or end of -1 means the text is measured up to its first NUL. Functions that make records take
 * their sources as tFxCharSource and read them only after the allocation, since it may move the
 * compacting memory. Hex conversion turns 16-bit text into raw float bits, and tFxExtendingString
 * appends into a mutable string whose record grows to twice the need, copying the used part out on
 * request.
 */
#include "foundation/text/string_functions.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "foundation/text/extending_string.h"
#include "foundation/text/string_internal.h"

template <typename T> int FxStringLength(const T* s)
{
    // A null pointer counts as the empty text.
    if (s == nullptr)
    {
        return 0;
    }
    int n = 0;
    while (s[n] != 0)
    {
        ++n;
    }
    return n;
}

template <typename T> int FxStringFind(const T* text, const T* sub, int start, int length)
{
    if (length == -1)
    {
        length = FxStringLength(text);
    }
    if (start >= length)
    {
        return -1;
    }
    // A null sub is treated as empty, and an empty sub is found only where the text holds a NUL
    // before length, so for "abc" it gives -1.
    static const T kEmpty[1] = {0};
    if (sub == nullptr)
    {
        sub = kEmpty;
    }
    for (int i = start; i < length; ++i)
    {
        if (text[i] != sub[0])
        {
            continue;
        }
        if (sub[0] == 0)
        {
            return i; // an empty sub matches a NUL inside the text
        }
        // The occurrence only has to begin before length; the rest is compared
        // against the text as it continues, up to sub's NUL.
        int k = 1;
        // For text "abcd" with length 2 and sub "bcd", the match at 1 is returned though it ends
        // at index 3.
        while (sub[k] != 0 && text[i + k] == sub[k])
        {
            ++k;
        }
        if (sub[k] == 0)
        {
            return i;
        }
    }
    return -1;
}

template <typename T> int FxStringFind(const T* text, T c, int start, int length)
{
    if (length == -1)
    {
        length = FxStringLength(text);
    }
    // Only indices from start up to length - 1 are checked, so c == 0 finds a NUL only inside
    // length.
    for (int i = start; i < length; ++i)
    {
        if (text[i] == c)
        {
            return i;
        }
    }
    return -1;
}

// Searches backwards for the last occurrence that ends at or before start (-1 meaning length - 1)
// and returns the index where it begins.
template <typename T> int FxStringReverseFind(const T* text, const T* sub, int start, int length)
{
    if (length == -1)
    {
        length = FxStringLength(text);
    }
    const int m = FxStringLength(sub);
    // An empty or null sub gives -1, unlike the forward search.
    if (m == 0)
    {
        return -1;
    }
    for (int i = (start == -1 ? length - 1 : start); i >= 0; --i)
    {
        // i is the index of the occurrence's last character; an i closer to the beginning than m -
        // 1 cannot hold the whole sub.
        if (text[i] != sub[m - 1] || i - m + 1 < 0)
        {
            continue;
        }
        // For text "abab" and sub "ab", i = 3 matches the b, k reaches 2 at index 2, and 2 is
        // returned.
        int k = 1;
        while (k < m && text[i - k] == sub[m - 1 - k])
        {
            ++k;
        }
        if (k == m)
        {
            return i - m + 1;
        }
    }
    return -1;
}

template <typename T> int FxStringReverseFind(const T* text, T c, int start, int length)
{
    if (length == -1)
    {
        length = FxStringLength(text);
    }
    for (int i = (start == -1 ? length - 1 : start); i >= 0; --i)
    {
        if (text[i] == c)
        {
            return i;
        }
    }
    return -1;
}

template <typename T> cFxMutableString<T> FxStringSubstring(const cFxBaseString<T>& s, int start, int end)
{
    // Characters from start up to but excluding end; the source is given as the string and an
    // offset, so it is read after the new record is made.
    if (end == -1)
    {
        end = s.length();
    }
    cFxMutableString<T> result;
    sFxStringAccess::setHandle(
        result, FxMakeStringRecordFrom<T, T>(end - start, tFxCharSource<T>::fromString(s, start)));
    return result;
}

template <typename T> cFxMutableString<T> FxStringSubstring(const T* s, int start, int end)
{
    if (end == -1)
    {
        end = FxStringLength(s);
    }
    return cFxMutableString<T>(s + start, end - start);
}

// Returns whichever of the three flags describes a against b, so (true, false, false) asks whether
// a is less; characters are compared as FxCharValue values, NULs inside the lengths included.
template <typename T>
bool FxStringCompare(const T* a, const T* b, bool ifLess, bool ifGreater, bool ifEqual, int lengthA,
                     int lengthB)
{
    if (lengthA == -1)
    {
        lengthA = FxStringLength(a);
    }
    if (lengthB == -1)
    {
        lengthB = FxStringLength(b);
    }
    for (int i = 0;; ++i)
    {
        // A text that is a prefix of the other is less: "ab" against "abc" stops at i = 2 and
        // gives ifLess.
        if (i == lengthA)
        {
            return i == lengthB ? ifEqual : ifLess;
        }
        if (i == lengthB)
        {
            return ifGreater;
        }
        const int32_t ca = FxCharValue(a[i]);
        const int32_t cb = FxCharValue(b[i]);
        if (ca < cb)
        {
            return ifLess;
        }
        if (ca > cb)
        {
            return ifGreater;
        }
    }
}

template <typename T>
FxCompactingHandle FxJoinStrings(const tFxCharSource<T>& a, int la, const tFxCharSource<T>& b, int lb)
{
    // The record holds la + lb characters and the NUL written after them; a null handle is
    // returned as it is, with nothing copied.
    const FxCompactingHandle handle = FxMakeStringRecord<T>(la + lb);
    if (handle != 0)
    {
        // Sources are read after the allocation, which may have moved them.
        T* dst = tFxStringInstance<T>::fromHandle(handle)->getChars();
        std::memcpy(dst, a.get(), static_cast<size_t>(la) * sizeof(T));
        std::memcpy(dst + la, b.get(), static_cast<size_t>(lb) * sizeof(T));
        dst[la + lb] = 0;
    }
    return handle;
}

template <typename T> cFxMutableString<T> FxStringAppend(const cFxBaseString<T>& a, const cFxBaseString<T>& b)
{
    cFxMutableString<T> result;
    sFxStringAccess::setHandle(result, FxJoinStrings(tFxCharSource<T>::fromString(a), a.length(),
                                                     tFxCharSource<T>::fromString(b), b.length()));
    return result;
}

template <typename T> cFxMutableString<T> FxStringAppend(const T* a, const T* b, int lengthA, int lengthB)
{
    if (lengthA == -1)
    {
        lengthA = FxStringLength(a);
    }
    if (lengthB == -1)
    {
        lengthB = FxStringLength(b);
    }
    cFxMutableString<T> result;
    sFxStringAccess::setHandle(result, FxJoinStrings(tFxCharSource<T>::fromPointer(a), lengthA,
                                                     tFxCharSource<T>::fromPointer(b), lengthB));
    return result;
}

int FxSprintfWrapper(char* buffer, unsigned long size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // Returns what vsnprintf returns: the full length, which exceeds size - 1 when the text was
    // cut, or a negative value on error.
    const int n = std::vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

// ---------------------------------------------------------------------------
// cFxHexConverter
// ---------------------------------------------------------------------------

namespace
{

char16_t hexDigit(int d)
{
    return static_cast<char16_t>(d <= 9 ? '0' + d : 'A' + d - 10);
}

// The digit value of a character taken by its low byte as a signed 8-bit
// value; no character is rejected.
unsigned hexValue(char16_t unit)
{
    // The high byte is ignored, so 0x0141 reads as A; other characters are not rejected, their
    // value is only masked to 8 bits, and hexBits masks the combined byte again.
    const int c = static_cast<signed char>(unit & 0xFF);
    int d;
    if (c >= '0' && c <= '9')
    {
        d = c - '0';
    }
    else if (c >= 'a' && c <= 'z')
    {
        d = c - 'a' + 10;
    }
    else
    {
        d = c - 'A' + 10;
    }
    return static_cast<unsigned>(d) & 0xFF;
}

// The first `digits` digits of text as one integer, most significant first.
// Positions beyond the text count as the digit 0 rather than reading past
// its record.
uint64_t hexBits(const cFxString<char16_t>& text, int digits)
{
    const int n = text.length();
    const char16_t* s = text.getCStr();
    uint64_t bits = 0;
    // Two digits make one byte shifted in from the low end; "3FF" read for 16 digits gives
    // 0x3FF0000000000000, the missing digits counting as 0.
    for (int i = 0; i < digits; i += 2)
    {
        const unsigned high = i < n ? hexValue(s[i]) : 0;
        const unsigned low = i + 1 < n ? hexValue(s[i + 1]) : 0;
        bits = (bits << 8) | ((high * 16 + low) & 0xFF);
    }
    return bits;
}

} // namespace

cFxString<char16_t> cFxHexConverter::byteToHex(int b)
{
    // Only the low 8 bits of b are used: 0x1A3 gives "A3".
    const char16_t digits[2] = {hexDigit((b >> 4) & 0xF), hexDigit(b & 15)};
    return cFxString<char16_t>(digits, 2);
}

double cFxHexConverter::hexToFloat64(const cFxString<char16_t>& text)
{
    const uint64_t bits = hexBits(text, 16);
    double value;
    // The integer's value, not the text's memory order, fixes the bits, so the first two digits
    // become the most significant byte; 3FF0000000000000 gives 1.0.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float cFxHexConverter::hexToFloat32(const cFxString<char16_t>& text)
{
    const uint32_t bits = static_cast<uint32_t>(hexBits(text, 8));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// ---------------------------------------------------------------------------
// tFxExtendingString
// ---------------------------------------------------------------------------

template <typename T> tFxExtendingString<T>::tFxExtendingString() : mText(16), mUsedLength(0) {}

template <typename T> void tFxExtendingString<T>::append(const T* s, int n)
{
    // mText's record length is the capacity; with capacity 16, 10 used and 8 appended, needed is
    // 18 and the record grows to 36 characters.
    const int needed = mUsedLength + n;
    if (needed > mText.length())
    {
        mText.extend(2 * needed);
    }
    // The pointer is fetched after extend, which moves the text into a new record.
    T* dst = mText.getModCStr();
    std::memcpy(dst + mUsedLength, s, static_cast<size_t>(n) * sizeof(T));
    // In bounds even when needed equals the capacity, since a mutable record of n characters has a
    // NUL slot at index n.
    dst[needed] = 0;
    mUsedLength = needed;
}

template <typename T> tFxExtendingString<T>& tFxExtendingString<T>::operator+=(T c)
{
    append(&c, 1);
    return *this;
}

template <typename T> cFxString<T> tFxExtendingString<T>::getString() const
{
    cFxString<T> result;
    // Copies only the used characters into an exactly sized record; mText keeps its capacity for
    // further appends.
    sFxStringAccess::setHandle(
        result, FxMakeStringRecordFrom<T, T>(mUsedLength, tFxCharSource<T>::fromString(mText)));
    return result;
}

// ---------------------------------------------------------------------------
// Instantiations
// ---------------------------------------------------------------------------

#define FX_INSTANTIATE_STRING_FUNCTIONS(T)                                                                   \
    template int FxStringLength<T>(const T*);                                                                \
    template int FxStringFind<T>(const T*, const T*, int, int);                                              \
    template int FxStringFind<T>(const T*, T, int, int);                                                     \
    template int FxStringReverseFind<T>(const T*, const T*, int, int);                                       \
    template int FxStringReverseFind<T>(const T*, T, int, int);                                              \
    template cFxMutableString<T> FxStringSubstring<T>(const cFxBaseString<T>&, int, int);                    \
    template cFxMutableString<T> FxStringSubstring<T>(const T*, int, int);                                   \
    template bool FxStringCompare<T>(const T*, const T*, bool, bool, bool, int, int);                        \
    template FxCompactingHandle FxJoinStrings<T>(const tFxCharSource<T>&, int, const tFxCharSource<T>&,      \
                                                 int);                                                       \
    template cFxMutableString<T> FxStringAppend<T>(const cFxBaseString<T>&, const cFxBaseString<T>&);        \
    template cFxMutableString<T> FxStringAppend<T>(const T*, const T*, int, int);                            \
    template class tFxExtendingString<T>;

FX_INSTANTIATE_STRING_FUNCTIONS(char)
FX_INSTANTIATE_STRING_FUNCTIONS(char16_t)
