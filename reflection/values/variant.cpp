#include "reflection/values/variant.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/text/string.h"

namespace
{

using tWideString = cFxString<char16_t>;
static_assert(sizeof(tWideString) <= 8, "a variant's storage holds one string object");

} // namespace

cDeltaVariant::cDeltaVariant()
{
    mData = mStorage;
    std::memset(mStorage, 0, sizeof(mStorage));
}

cDeltaVariant::cDeltaVariant(cDeltaType type)
{
    mType = type;
    mData = mStorage;
    std::memset(mStorage, 0, sizeof(mStorage));
    if (type.getKind() == DELTA_KIND_STRING)
        ::new (static_cast<void*>(mStorage)) tWideString();
}

cDeltaVariant::cDeltaVariant(const cDeltaVariant& other) : cDeltaAccessor()
{
    mData = mStorage;
    copyFrom(other);
}

cDeltaVariant::~cDeltaVariant()
{
    releaseString();
}

cDeltaVariant& cDeltaVariant::operator=(const cDeltaVariant& other)
{
    // Take type and value before releasing our own: other may be this.
    const cDeltaType type = other.getType();
    if (type.getKind() == DELTA_KIND_STRING)
    {
        const tWideString& value = *static_cast<const tWideString*>(other.getData());
        if (mType.getKind() == DELTA_KIND_STRING)
        {
            // String over string: the record is shared before the old one is
            // released, so this is safe when other is this variant.
            *std::launder(reinterpret_cast<tWideString*>(mStorage)) = value;
            mType = type;
            return *this;
        }
        // Not a string here, so other is another variant and nothing of it
        // is released below.
        mType = type;
        std::memset(mStorage, 0, sizeof(mStorage));
        ::new (static_cast<void*>(mStorage)) tWideString(value);
        return *this;
    }
    unsigned char bytes[sizeof(mStorage)] = {};
    const int size = std::clamp(type.getWorkingSize(), 0, static_cast<int>(sizeof(mStorage)));
    if (size > 0)
        std::memcpy(bytes, other.getData(), static_cast<std::size_t>(size));
    if (mType.getKind() == DELTA_KIND_STRING)
        std::launder(reinterpret_cast<tWideString*>(mStorage))->~tWideString();
    mType = type;
    std::memcpy(mStorage, bytes, sizeof(mStorage));
    return *this;
}

void cDeltaVariant::copyFrom(const cDeltaVariant& other)
{
    mType = other.getType();
    std::memset(mStorage, 0, sizeof(mStorage));
    if (mType.getKind() == DELTA_KIND_STRING)
    {
        ::new (static_cast<void*>(mStorage)) tWideString(other.retrieveString());
        return;
    }
    // A type outside the variant's set would be wider than the storage; never
    // copy more than it holds.
    const int size = std::clamp(mType.getWorkingSize(), 0, static_cast<int>(sizeof(mStorage)));
    if (size > 0)
        std::memcpy(mStorage, other.getData(), static_cast<std::size_t>(size));
}

void cDeltaVariant::releaseString()
{
    if (mType.getKind() == DELTA_KIND_STRING)
        std::launder(reinterpret_cast<tWideString*>(mStorage))->~tWideString();
    mType = cDeltaType();
    std::memset(mStorage, 0, sizeof(mStorage));
}
