/*
 * Implements the string records held in the compacting heap and the read-only operations of
 * cFxBaseString. Records are made and released under the compacting memory's lock, since any
 * allocation can move any record. A record's reference count lets holders that are not the last
 * drop out without the lock. The last release unlinks an interned record from its bucket and the
 * name index before freeing it. Derived results such as case conversion and replacement allocate
 * their record first and only then take source addresses.
 */
#include "foundation/text/base_string.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>
#include <string>
#include <type_traits>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/compacting/compacting_memory.h"
#include "foundation/text/mutable_string.h"
#include "foundation/text/string.h"
#include "foundation/text/string_functions.h"
#include "foundation/text/string_internal.h"
#include "foundation/threads/mutex.h"

namespace
{

// Created on the first call, so strings made by static initialisers also get a manager.
cFxCompactingMemoryManager* compactingMemory()
{
    return tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt();
}

// Never returns: a failed string allocation stops the program.
[[noreturn]] void stringOutOfMemory(unsigned long bytes)
{
    FxAssertMsg(false, "Compacting memory exhausted: cannot allocate %lu bytes for a string", bytes);
    // An assertion hook may suppress the stop; a string without its record
    // cannot go on.
    std::abort();
}

template <typename T> using tInstance = tFxStringInstance<T>;

// Removes a name's record from its intern bucket and from the name index.
// The compacting memory's lock is held.
template <typename T> void unlinkName(FxCompactingHandle handle, tInstance<T>* record)
{
    // The hash is recomputed from the record's text, so it matches the bucket chosen at interning
    // only while that text is unchanged.
    const uint32_t hash = tInstance<T>::hashText(record->getChars(), record->getSize());
    tFxNameIndex<T>::remove(hash, handle);
    const int bucket = tInstance<T>::bucketOf(hash);
    // Walks the chain through a pointer to each link field, so removing the bucket's head and
    // removing an inner record are the same assignment; a handle not in the chain leaves
    // everything as it was.
    FxCompactingHandle* link = &tInstance<T>::mHash[bucket];
    while (*link != 0)
    {
        if (*link == handle)
        {
            *link = record->mLink;
            record->mLink = 0;
            return;
        }
        link = &tInstance<T>::fromHandle(*link)->mLink;
    }
}

// Reads digits up to length, stopping at the first character that is not a digit of the radix;
// letters count as 10 to 35 in either case. With radix -1, "0x1F" chooses radix 16, skips two
// characters and yields 31 with a count of 4. "017" chooses radix 8 and yields 15. A lone "0"
// chooses radix 8, with value 0 and count 1. Values past 64 bits wrap.
template <typename T> unsigned long long parseDigits(const T* s, int length, int* count, int radix)
{
    int i = 0;
    if (radix == -1)
    {
        radix = 10;
        if (length >= 1 && s[0] == '0')
        {
            if (length >= 2 && (s[1] == 'x' || s[1] == 'X'))
            {
                radix = 16;
                i = 2;
            }
            else if (length >= 2 && (s[1] == 'b' || s[1] == 'B'))
            {
                radix = 2;
                i = 2;
            }
            else
            {
                radix = 8;
                i = 1;
            }
        }
    }
    unsigned long long value = 0;
    for (; i < length; ++i)
    {
        const T c = s[i];
        int digit;
        if (c >= '0' && c <= '9')
        {
            digit = c - '0';
        }
        else if (c >= 'a' && c <= 'z')
        {
            digit = c - 'a' + 10;
        }
        else if (c >= 'A' && c <= 'Z')
        {
            digit = c - 'A' + 10;
        }
        else
        {
            break;
        }
        // For example, "08" with the chosen radix 8 stops at the 8, giving 0 with a count of 1.
        if (digit >= radix)
        {
            break;
        }
        value = value * static_cast<unsigned long long>(radix) + static_cast<unsigned long long>(digit);
    }
    if (count != nullptr)
    {
        *count = i;
    }
    return value;
}

} // namespace

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

namespace
{

// FxAllocateStringBlock for a caller that holds the compacting memory's lock.
FxCompactingHandle allocateStringBlockLocked(unsigned long bytes)
{
    // Never returns a null block: exhaustion ends in stringOutOfMemory.
    void* p = compactingMemory()->allocateArray(bytes);
    if (p == nullptr)
    {
        stringOutOfMemory(bytes);
    }
    return cFxCompactingMemoryManager::findHandle(p);
}

// FxMakeStringRecord for a caller that holds the compacting memory's lock.
template <typename T> FxCompactingHandle makeStringRecordLocked(int n)
{
    FxAssert(n >= 0);
    // A length of 0 gives the null handle, which is the empty string, and allocates nothing.
    if (n <= 0)
    {
        return 0;
    }
    const FxCompactingHandle handle =
        allocateStringBlockLocked(static_cast<unsigned long>(n) * sizeof(T) + tInstance<T>::kOverhead);
    tInstance<T>* record = tInstance<T>::fromHandle(handle);
    // A record linked to itself is in no intern bucket; FxReleaseStringHandle unlinks only records
    // whose link differs from their own handle.
    record->mLink = handle;
    // The maker is the only holder.
    record->mReferenceCount = 1;
    record->mReserved = -1;
    // NULs at index 0 and at n: a fresh record reads as empty to NUL-terminated code, yet its
    // length is n.
    record->getChars()[0] = 0;
    record->getChars()[n] = 0;
    return handle;
}

} // namespace

FxCompactingHandle FxAllocateStringBlock(unsigned long bytes)
{
    // Another thread's allocation could move the block between its
    // allocation and the look-up of its handle.
    cFxCompactingMemoryLock lock(*compactingMemory());
    return allocateStringBlockLocked(bytes);
}

template <typename T> FxCompactingHandle FxMakeStringRecord(int n)
{
    FxAssert(n >= 0);
    // The empty case returns before the lock is taken.
    if (n <= 0)
    {
        return 0;
    }
    cFxCompactingMemoryLock lock(*compactingMemory());
    return makeStringRecordLocked<T>(n);
}

template <typename T, typename S>
FxCompactingHandle FxMakeStringRecordFrom(int n, const tFxCharSource<S>& src)
{
    // Held from the allocation to the last character copied, so that no other
    // thread's allocation moves the new record or the source in between.
    cFxCompactingMemoryLock lock(*compactingMemory());
    const FxCompactingHandle handle = makeStringRecordLocked<T>(n);
    // For n of 0 the source is never read.
    if (handle == 0)
    {
        return 0;
    }
    // Both addresses are taken after the allocation, which may have moved the
    // source.
    T* dst = tInstance<T>::fromHandle(handle)->getChars();
    const S* from = src.get();
    // With the same character type the text is copied as one block; otherwise each unit goes
    // through FxConvertChar.
    if constexpr (std::is_same_v<T, S>)
    {
        std::memcpy(dst, from, static_cast<size_t>(n) * sizeof(T));
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            dst[i] = FxConvertChar<T>(from[i]);
        }
    }
    dst[n] = 0;
    return handle;
}

template <typename T> void FxReleaseStringHandle(FxCompactingHandle handle)
{
    if (handle == 0)
    {
        return;
    }
    // A holder that is not the last one drops out without the lock.
    if (tInstance<T>::dropHolderUnlessLast(handle))
    {
        return;
    }
    // The last holder: under the compacting memory's lock, which interning
    // holds too, no interning can find the record between its count reaching
    // 0 and its removal from the bucket, and no other thread's allocation
    // moves the record while it is read and unlinked.
    cFxCompactingMemoryLock compacting(*compactingMemory());
    tInstance<T>* record = tInstance<T>::fromHandle(handle);
    // dropHolderUnlessLast did not drop this holder, so the decrement happens here under the lock.
    // If an interning added a holder in the meantime, the old count is above 1 and the record
    // survives.
    if (std::atomic_ref<int32_t>(record->mReferenceCount).fetch_sub(1, std::memory_order_acq_rel) != 1)
    {
        return;
    }
    // Interned records leave their bucket and the name index before the block is freed.
    if (record->mLink != handle)
    {
        unlinkName<T>(handle, record);
    }
    compactingMemory()->free(record);
}

// ---------------------------------------------------------------------------
// cFxBaseString
// ---------------------------------------------------------------------------

template <typename T> void cFxBaseString<T>::releaseLastHolder(FxCompactingHandle handle)
{
    // The out-of-line last-holder path of the inline replaceWithShared; FxReleaseStringHandle
    // checks the count again.
    FxReleaseStringHandle<T>(handle);
}

template <typename T> void cFxBaseString<T>::releaseInstance()
{
    // The handle is cleared before the release, so this string is empty afterward and never holds
    // a freed handle.
    const FxCompactingHandle handle = mHandle;
    mHandle = 0;
    FxReleaseStringHandle<T>(handle);
}

template <typename T> cFxString<T> cFxBaseString<T>::substring(int start, int end) const
{
    // The substring is built as a mutable record, then handed to a cFxString.
    cFxMutableString<T> text = FxStringSubstring(*this, start, end);
    return cFxString<T>(static_cast<const cFxBaseString<T>&>(text));
}

template <typename T> int cFxBaseString<T>::find(const cFxBaseString& text, int start) const
{
    // The string's length bounds the search, so NULs inside the record do not end it.
    return FxStringFind(getCStr(), text.getCStr(), start, length());
}

template <typename T> int cFxBaseString<T>::find(const T* text, int start) const
{
    return FxStringFind(getCStr(), text, start, length());
}

template <typename T> int cFxBaseString<T>::find(T c, int start) const
{
    return FxStringFind(getCStr(), c, start, length());
}

template <typename T> bool cFxBaseString<T>::startsWith(const T* prefix) const
{
    const int k = FxStringLength(prefix);
    // A prefix longer than the string cannot match; otherwise only the first k characters are
    // compared.
    if (k > length())
    {
        return false;
    }
    return FxStringCompare(getCStr(), prefix, false, false, true, k, k);
}

template <typename T> bool cFxBaseString<T>::endsWith(const T* suffix) const
{
    const int k = FxStringLength(suffix);
    const int n = length();
    if (k > n)
    {
        return false;
    }
    // Compares the last k characters: for a length of 8 and a suffix of 3, the comparison starts
    // at index 5.
    return FxStringCompare(getCStr() + (n - k), suffix, false, false, true, k, k);
}

namespace
{

template <typename T> cFxString<T> convertCase(const cFxBaseString<T>& s, T from, T to, int delta)
{
    const int n = s.length();
    // The result is allocated before the source's address is read, since the allocation may move
    // the source. A length of 0 gives the null handle, which is the empty string.
    cFxMutableString<T> result(n);
    if (n == 0)
    {
        return cFxString<T>();
    }
    T* dst = result.getModCStr();
    const T* src = s.getCStr(); // after the allocation
    for (int i = 0; i < n; ++i)
    {
        const T c = src[i];
        // Only the range from..to shifts: with 'a'..'z' and -0x20, 'q' becomes 'Q', while digits
        // and other units pass through unchanged.
        dst[i] = (c >= from && c <= to) ? static_cast<T>(c + delta) : c;
    }
    return cFxString<T>(static_cast<const cFxBaseString<T>&>(result));
}

} // namespace

template <typename T> cFxString<T> cFxBaseString<T>::toUpper() const
{
    return convertCase<T>(*this, 'a', 'z', -0x20);
}

template <typename T> cFxString<T> cFxBaseString<T>::toLower() const
{
    return convertCase<T>(*this, 'A', 'Z', 0x20);
}

namespace
{

// Replacement in two passes over the text: the first measures the result,
// the second fills its one record. Each pass calls emit(from, n, withText)
// for a run of n characters of the text from index from, followed by the
// replacement when withText is set. An empty `what` is never found (it would
// otherwise match forever at a NUL inside the record).
template <typename T, typename Emit>
void replaceRuns(const cFxBaseString<T>& s, const std::basic_string<T>& what, int start, int count,
                 Emit&& emit)
{
    const int n = s.length();
    const int whatLength = static_cast<int>(what.size());
    int pos = start;
    // A negative count never reaches 0, so every match is replaced; a count of 0 replaces none.
    // Text before start is never emitted, so the result begins at start.
    while (count != 0 && whatLength > 0)
    {
        const int at = FxStringFind(s.getCStr(), what.c_str(), pos, n);
        if (at < 0)
        {
            break;
        }
        emit(pos, at - pos, true);
        // The search resumes after the match, so matches never overlap: "aaa" with what set to
        // "aa" matches once.
        pos = at + whatLength;
        --count;
    }
    // The tail after the last match; when a match ends the text, or start lies past it, nothing
    // more is emitted.
    if (pos < n)
    {
        emit(pos, n - pos, false);
    }
}

template <typename T>
cFxString<T> replaceText(const cFxBaseString<T>& s, const std::basic_string<T>& what,
                         const std::basic_string<T>& with, int start, int count)
{
    // For example, "aXbXc" with what "X", with "--", start 0 and count 1 gives the runs (0,1,with)
    // and (2,3,without), so total is 1+2+3 = 6 and the result is "a--bXc".
    const int withLength = static_cast<int>(with.size());
    int total = 0;
    replaceRuns(s, what, start, count,
                [&](int, int n, bool withText) { total += n + (withText ? withLength : 0); });
    cFxString<T> result;
    if (total == 0)
    {
        return result;
    }
    const FxCompactingHandle handle = FxMakeStringRecord<T>(total);
    // The result takes over the record's single holder.
    sFxStringAccess::setHandle(result, handle);
    int out = 0;
    replaceRuns(s, what, start, count,
                [&](int from, int n, bool withText)
                {
                    // The record addresses are fetched anew for each run rather than kept,
                    // following the rule that heap addresses last only until the next allocation.
                    T* dst = tFxStringInstance<T>::fromHandle(handle)->getChars();
                    std::memcpy(dst + out, s.getCStr() + from, static_cast<size_t>(n) * sizeof(T));
                    out += n;
                    if (withText)
                    {
                        std::memcpy(dst + out, with.data(), static_cast<size_t>(withLength) * sizeof(T));
                        out += withLength;
                    }
                });
    return result;
}

} // namespace

template <typename T>
cFxString<T> cFxBaseString<T>::replace(const T* what, const T* with, int start, int count) const
{
    // Copied out of any record first: making the result may move records.
    const std::basic_string<T> whatText(what, static_cast<size_t>(FxStringLength(what)));
    const std::basic_string<T> withText(with, static_cast<size_t>(FxStringLength(with)));
    return replaceText(*this, whatText, withText, start, count);
}

template <typename T>
cFxString<T> cFxBaseString<T>::replace(const cFxBaseString& what, const cFxBaseString& with, int start,
                                       int count) const
{
    // what is measured up to its first NUL, while with is taken at its full record length.
    const std::basic_string<T> whatText(what.getCStr(), static_cast<size_t>(FxStringLength(what.getCStr())));
    const std::basic_string<T> withText(with.getCStr(), static_cast<size_t>(with.length()));
    return replaceText(*this, whatText, withText, start, count);
}

template <typename T> long long FxStringParseInt(const T* s, int length, int* count, int radix)
{
    // Negation happens in unsigned arithmetic: "-12" parses 12, and 0 - 12 wraps to the value that
    // converts to -12. A sign with no digits after it gives 0.
    if (length > 0 && s[0] == '-')
    {
        // The count is the index within the text after the sign.
        return static_cast<long long>(0ull - parseDigits(s + 1, length - 1, count, radix));
    }
    return static_cast<long long>(parseDigits(s, length, count, radix));
}

template <typename T> unsigned long long FxStringParseUInt(const T* s, int length, int* count, int radix)
{
    return parseDigits(s, length, count, radix);
}

template <typename T> long long cFxBaseString<T>::parseInt(int* count, int radix) const
{
    return FxStringParseInt(getCStr(), length(), count, radix);
}

template <typename T> unsigned long long cFxBaseString<T>::parseUInt(int* count, int radix) const
{
    return FxStringParseUInt(getCStr(), length(), count, radix);
}

template <typename T> double cFxBaseString<T>::parseFloat(int* count) const
{
    // The host's wcstod takes 32-bit characters: widen each unit first.
    const int n = length();
    const T* s = getCStr();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    for (int i = 0; i < n; ++i)
    {
        // Each unit is made unsigned before widening, so a char of 0xE9 becomes 233 and not a
        // negative wide character.
        wide[static_cast<size_t>(i)] = static_cast<wchar_t>(static_cast<std::make_unsigned_t<T>>(s[i]));
    }
    wchar_t* end = nullptr;
    // Units map one to one, so the wide end index is also the index in this string. wcstod skips
    // leading white space and leaves end at the start when nothing converts, giving a count of 0.
    const double value = std::wcstod(wide.c_str(), &end);
    if (count != nullptr)
    {
        *count = static_cast<int>(end - wide.c_str());
    }
    return value;
}

// ---------------------------------------------------------------------------
// Equality
// ---------------------------------------------------------------------------

template <typename T> bool operator==(const cFxBaseString<T>& a, const cFxBaseString<T>& b)
{
    // Both lengths are passed, so records with inner NULs are compared in full.
    return FxStringCompare(a.getCStr(), b.getCStr(), false, false, true, a.length(), b.length());
}

template <typename T> bool operator==(const cFxBaseString<T>& a, const T* b)
{
    return FxStringCompare(a.getCStr(), b, false, false, true, a.length(), -1);
}

template <typename T> bool operator!=(const cFxBaseString<T>& a, const cFxBaseString<T>& b)
{
    return FxStringCompare(a.getCStr(), b.getCStr(), true, true, false, a.length(), b.length());
}

template <typename T> bool operator!=(const cFxBaseString<T>& a, const T* b)
{
    return FxStringCompare(a.getCStr(), b, true, true, false, a.length(), -1);
}

// ---------------------------------------------------------------------------
// Instantiations
// ---------------------------------------------------------------------------

template class cFxBaseString<char>;
// Both character types are instantiated here, matching the extern declarations in the header.
template class cFxBaseString<char16_t>;

// Instantiates the free record, comparison and parsing templates for one character type.
#define FX_INSTANTIATE_STRING_CORE(T)                                                                        \
    template FxCompactingHandle FxMakeStringRecord<T>(int);                                                  \
    template void FxReleaseStringHandle<T>(FxCompactingHandle);                                              \
    template bool operator==<T>(const cFxBaseString<T>&, const cFxBaseString<T>&);                           \
    template bool operator==<T>(const cFxBaseString<T>&, const T*);                                          \
    template bool operator!=<T>(const cFxBaseString<T>&, const cFxBaseString<T>&);                           \
    template bool operator!=<T>(const cFxBaseString<T>&, const T*);                                          \
    template long long FxStringParseInt<T>(const T*, int, int*, int);                                        \
    template unsigned long long FxStringParseUInt<T>(const T*, int, int*, int);

FX_INSTANTIATE_STRING_CORE(char)
FX_INSTANTIATE_STRING_CORE(char16_t)

template FxCompactingHandle FxMakeStringRecordFrom<char, char>(int, const tFxCharSource<char>&);
// Every pairing of destination and source character type.
template FxCompactingHandle FxMakeStringRecordFrom<char, char16_t>(int, const tFxCharSource<char16_t>&);
template FxCompactingHandle FxMakeStringRecordFrom<char16_t, char>(int, const tFxCharSource<char>&);
template FxCompactingHandle FxMakeStringRecordFrom<char16_t, char16_t>(int, const tFxCharSource<char16_t>&);
