/*
 * Implements type lookup by name and the naming of type records. A name is derived from the
 * record: a stem chosen by kind, which is a class, vector or enum record's own name or a numeric
 * name built from kind and size, followed by one '*' per pointer level. getName interns that text,
 * while hasNameText compares it with a given name without interning, and hasName defers to the
 * current type-name cache when there is one. The vector-type accessors at the end return null or
 * zero for a null handle.
 */
#include "reflection/types/delta_type.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/text/string.h"
#include "reflection/types/delta_class.h"
#include "reflection/types/metadata_registry.h"
#include "reflection/types/type_name_cache.h"

cDeltaType::cDeltaType(const cFxName<char>& name)
{
    cDeltaTypeNameCache* cache = cDeltaTypeNameCache::getCurrent();
    // When a cache is current, the registry is not consulted, even if the cache has no match; with
    // no match, mType stays null.
    mType = cache != nullptr ? cache->findType(name) : cDeltaMetaDataRegistry::getRegistered().findType(name);
}

namespace
{

sDeltaClass* classRecordOf(const sDeltaType* type)
{
    // This is meaningful only for kinds 6 and 10, where the detail word holds the class record.
    return type->mDetail.mClass.get();
}

// The text of a type's name without the "*" each pointer level adds, and the
// number of those levels. Numeric names are formatted into the buffer, so
// nothing is allocated or interned.
const char* nameStem(const sDeltaType* type, int& stars, char (&buffer)[16])
{
    stars = 0;
    // For example, a kind-8 record pointing to another kind-8 record that points to the sInt32
    // record gives stars 2 and the stem "sInt32".
    while (type != nullptr && static_cast<int>(type->mKind & kDeltaKindMask) == DELTA_KIND_POINTER)
    {
        ++stars;
        type = type->mDetail.mPointee.get();
    }
    // A pointer chain that ends in a null pointee has an empty stem, but stars still counts its
    // levels, so one level names the type "*".
    if (type == nullptr)
        return "";
    const char* prefix = nullptr;
    switch (static_cast<int>(type->mKind & kDeltaKindMask))
    {
    case DELTA_KIND_VOID:
        return "void";
    case DELTA_KIND_SIGNED:
        prefix = "sInt";
        break;
    case DELTA_KIND_UNSIGNED:
        prefix = "sUInt";
        break;
    case DELTA_KIND_FLOAT:
        prefix = "sFloat";
        break;
    case DELTA_KIND_BOOL:
        return "bool";
    case DELTA_KIND_STRING:
        return "cDeltaString";
    case DELTA_KIND_CLASS:
    {
        const sDeltaClass* clazz = classRecordOf(type);
        return clazz != nullptr ? clazz->mName : "";
    }
    case DELTA_KIND_VECTOR:
    {
        // Named by the vector record; like a class type, nameless without its class record.
        const sDeltaVectorType* vector = type->mVector.get();
        return classRecordOf(type) != nullptr && vector != nullptr ? vector->mName : "";
    }
    case DELTA_KIND_ENUM:
    {
        const sDeltaEnum* record = type->mDetail.mEnum.get();
        return record != nullptr ? record->mName : "";
    }
    case DELTA_KIND_CHAR:
        return "sChar8";
    default:
        return "";
    }
    // The prefix is followed by the size in bits: sUInt with size 2 gives "sUInt16", and sFloat
    // with size 8 gives "sFloat64".
    std::snprintf(buffer, sizeof(buffer), "%s%d", prefix, 8 * int(type->mDetail.mSize));
    return buffer;
}

} // namespace

cFxName<char> cDeltaType::getName() const
{
    int stars = 0;
    char buffer[16];
    const char* stem = nameStem(mType, stars, buffer);
    // Without pointer levels, the stem is interned directly and no std::string is built.
    if (stars == 0)
        return cFxName<char>(stem);
    // For example, the stem "sInt8" with two levels gives "sInt8**".
    return cFxName<char>((std::string(stem) + std::string(std::size_t(stars), '*')).c_str());
}

bool cDeltaType::hasName(const cFxName<char>& name) const
{
    // The cache's answer is final; the text comparison runs only when no cache is current.
    if (cDeltaTypeNameCache* cache = cDeltaTypeNameCache::getCurrent())
        return cache->hasName(mType, name);
    return hasNameText(name);
}

bool cDeltaType::hasNameText(const cFxName<char>& name) const
{
    int stars = 0;
    char buffer[16];
    const char* stem = nameStem(mType, stars, buffer);
    const std::size_t stemLength = std::strlen(stem);
    const std::size_t length = std::size_t(name.length());
    // The length is checked before any text is read: "sInt8**" must be exactly 5 + 2 = 7
    // characters, so a name of any other length fails at once.
    if (length != stemLength + std::size_t(stars))
        return false;
    // An empty name is compared against a literal empty text rather than read through getCStr();
    // with an empty stem and no stars, it then matches.
    const char* text = length > 0 ? name.getCStr() : "";
    if (std::memcmp(text, stem, stemLength) != 0)
        return false;
    // Every character after the stem must be a star; matching the stem and the length alone would
    // accept other trailing characters.
    for (std::size_t i = stemLength; i < length; ++i)
    {
        if (text[i] != '*')
            return false;
    }
    return true;
}

cDeltaType cDeltaVectorType::getElementType() const
{
    const sDeltaVectorType* vector = getRecord();
    return vector != nullptr ? cDeltaType(vector->mElementType.get()) : cDeltaType();
}

int cDeltaVectorType::getNumElements() const
{
    const sDeltaVectorType* vector = getRecord();
    return vector != nullptr ? vector->mElementCount : 0;
}

// Returns the vector record's element getter. It is null when the handle or the hook is missing,
// so callers must check it before calling.
void (*cDeltaVectorType::getGetElementFunction() const)(void*, void*, int)
{
    const sDeltaVectorType* vector = getRecord();
    return vector != nullptr ? vector->mGetElement : nullptr;
}
