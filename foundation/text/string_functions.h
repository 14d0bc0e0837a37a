#pragma once

#include "foundation/text/mutable_string.h"
#include "foundation/text/string.h"

// Functions on character arrays with explicit lengths, usable on the
// characters of a record, on C strings or on parts of either. A length of -1
// means up to the NUL (FxStringLength); indexes count characters from 0 and
// -1 means not found. Lengths and indexes are the caller's to keep in range.

// Characters before the first NUL; 0 for a null pointer.
template <typename T> int FxStringLength(const T* s);

// First index i, start <= i < length, where sub begins. Only the first
// character of an occurrence has to lie before length.
// The number at the start of `length` characters, as cFxBaseString::parseInt
// and parseUInt read it (radix -1: the base from a 0x, 0b or 0 prefix).
template <typename T> long long FxStringParseInt(const T* s, int length, int* count, int radix);
template <typename T> unsigned long long FxStringParseUInt(const T* s, int length, int* count, int radix);

template <typename T> int FxStringFind(const T* text, const T* sub, int start, int length);
template <typename T> int FxStringFind(const T* text, T c, int start, int length);

// Start of the last occurrence of sub that ends at or before index start
// (start -1: the last character). An empty sub is never found.
template <typename T> int FxStringReverseFind(const T* text, const T* sub, int start, int length);
template <typename T> int FxStringReverseFind(const T* text, T c, int start, int length);

// Characters start to end - 1 (end -1: to the end).
template <typename T> cFxMutableString<T> FxStringSubstring(const cFxBaseString<T>& s, int start, int end);
template <typename T> cFxMutableString<T> FxStringSubstring(const T* s, int start, int end);

// ifLess when a sorts before b (also when a is a proper prefix of b),
// ifGreater when after, ifEqual when equal. 8-bit characters compare as
// signed values, 16-bit characters as unsigned values.
template <typename T>
bool FxStringCompare(const T* a, const T* b, bool ifLess, bool ifGreater, bool ifEqual, int lengthA,
                     int lengthB);

template <typename T>
cFxMutableString<T> FxStringAppend(const cFxBaseString<T>& a, const cFxBaseString<T>& b);
template <typename T> cFxMutableString<T> FxStringAppend(const T* a, const T* b, int lengthA, int lengthB);

// vsnprintf into the caller's buffer: at most size - 1 characters and a NUL.
// Returns what vsnprintf returns.
int FxSprintfWrapper(char* buffer, unsigned long size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Hexadecimal helpers of the XML reading and writing.
class cFxHexConverter
{
public:
    // Two upper-case digits, high digit first, for b in 0 to 255.
    static cFxString<char16_t> byteToHex(int b);
    // The IEEE-754 bit pattern written by the first 16 (8) digits of text,
    // most significant digit first. Characters missing at the end of a short
    // text count as 0.
    static double hexToFloat64(const cFxString<char16_t>& text);
    static float hexToFloat32(const cFxString<char16_t>& text);
};
