#include "foundation/text/name.h"

#include <atomic>
#include <cstring>

#include "foundation/text/string.h"
#include "foundation/text/string_functions.h"
#include "foundation/text/string_internal.h"

namespace
{

// The handle of the one registered record of the n characters at src,
// holding one more reference; a new record at the front of its bucket when
// the text is not yet registered. The empty text is the null handle.
template <typename T> FxCompactingHandle intern(int n, const tFxCharSource<T>& src)
{
    if (n == 0)
    {
        return 0;
    }
    using tInstance = tFxStringInstance<T>;
    cFxMutexLock guard(FxNameLock<T>());
    const T* text = src.get();
    const int bucket = tInstance::bucketOf(tInstance::hashText(text, n));
    for (FxCompactingHandle handle = tInstance::mHash[bucket]; handle != 0;)
    {
        tInstance* record = tInstance::fromHandle(handle);
        if (record->getSize() == n &&
            std::memcmp(record->getChars(), text, static_cast<size_t>(n) * sizeof(T)) == 0)
        {
            // Under the lock a registered record always has a holder, so it cannot
            // be freed between this increment and the caller taking the handle.
            std::atomic_ref<int32_t>(record->mReferenceCount).fetch_add(1, std::memory_order_relaxed);
            return handle;
        }
        handle = record->mLink;
    }
    const FxCompactingHandle handle = FxMakeStringRecordFrom<T, T>(n, src);
    tInstance::fromHandle(handle)->mLink = tInstance::mHash[bucket];
    tInstance::mHash[bucket] = handle;
    return handle;
}

} // namespace

template <typename T> cFxName<T>::cFxName(const T* s) : cFxBaseString<T>()
{
    this->mHandle = intern(FxStringLength(s), tFxCharSource<T>::fromPointer(s));
}

template <typename T> cFxName<T>::cFxName(const cFxBaseString<T>& s) : cFxBaseString<T>()
{
    this->mHandle = intern(s.length(), tFxCharSource<T>::fromString(s));
}

template <typename T> cFxName<T>::cFxName(const cFxBaseString<tOther>& s) : cFxBaseString<T>()
{
    const cFxString<T> converted(s);
    this->mHandle = intern(converted.length(), tFxCharSource<T>::fromString(converted));
}

template <typename T>
cFxName<T>::cFxName(const tOther* s) requires std::is_same_v<T, char> : cFxBaseString<T>()
{
    const cFxString<T> converted(s);
    this->mHandle = intern(converted.length(), tFxCharSource<T>::fromString(converted));
}

template <typename T> cFxName<T>& cFxName<T>::operator=(const cFxBaseString<T>& s)
{
    sFxStringAccess::replaceHandle<T>(*this, intern(s.length(), tFxCharSource<T>::fromString(s)));
    return *this;
}

template <typename T> cFxName<T>& cFxName<T>::operator=(const T* s)
{
    sFxStringAccess::replaceHandle<T>(*this,
                                      intern(FxStringLength(s), tFxCharSource<T>::fromPointerInto(*this, s)));
    return *this;
}

template class cFxName<char>;
template class cFxName<char16_t>;
