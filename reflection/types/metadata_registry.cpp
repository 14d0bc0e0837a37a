/*
 * Holds two hash tables of intrusive lists. Type records are chained through mNext under the hash
 * of their built name, and resolved classes under the hash of their run-time type's name.
 * registerMetaData resolves a record before naming it, and resolution recurses through pointees
 * and classes, setting kDeltaResolved on each record before descending so that a cycle stops at
 * the second visit. Two generation counters rise on every insertion; the per-thread class cache
 * here and cDeltaTypeNameCache compare them to drop answers that a newer registration could
 * change. Pseudonyms live in a name table that only exists after initPseudonyms.
 */
#include "reflection/types/metadata_registry.h"

#include <atomic>
#include <cstdint>
#include <cstring>

#include "foundation/base.h"
#include "reflection/types/delta_class.h"
#include "reflection/types/metadata_setup.h"

namespace
{

// Installed into the engine base's shutdown when the registry comes into
// being; the foundation library does not know the reflection layer.
void shutdownMetaDataRegistry()
{
    // Does nothing when getIt gives no registry; otherwise only the pseudonym table is released.
    if (cDeltaMetaDataRegistry* registry = tFxAutoCreateSingleton<cDeltaMetaDataRegistry>::getIt())
        registry->shutdown();
}

// Set once both set-up functions have run; until then getRegistered runs them.
bool gDeltaAllRegistered = false;

// Changes whenever a class enters the class buckets (or a registry comes into
// being), so a class remembered for a run-time type is asked again when a
// newer class of the same run-time name could now be found first.
std::atomic<std::uint32_t> gDeltaClassGeneration{1};

// The same for the type buckets (cDeltaTypeNameCache keeps found types).
std::atomic<std::uint32_t> gDeltaTypeGeneration{1};

// The classes found last for run-time types, per thread (no lock, no shared
// writes), indexed by the address of the type_info. A type_info that is not
// the one remembered (another copy of the same type) only misses and takes
// the search by name.
struct sClassCacheEntry
{
    // The key is the type_info object's address, not its name.
    const std::type_info* mType = nullptr;
    sDeltaClass* mClass = nullptr;
    // The class generation when the entry was filled; if it differs from the current one, the
    // entry counts as a miss.
    std::uint32_t mGeneration = 0;
};
// Two type_info objects that map to one slot overwrite each other, which costs only a bucket
// search.
constexpr int kClassCacheSize = 64;
thread_local sClassCacheEntry gDeltaClassCache[kClassCacheSize];

sClassCacheEntry& classCacheEntry(const std::type_info& type)
{
    // Drops the low four bits, which vary little between aligned objects. Example: address 0x1230
    // gives 0x123 = 291, and 291 % 64 = 35.
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(&type);
    return gDeltaClassCache[(address >> 4) % kClassCacheSize];
}

} // namespace

cDeltaMetaDataRegistry::cDeltaMetaDataRegistry()
{
    // Every bucket starts as an empty list; the lists are chained through the records' own mNext
    // fields.
    std::memset(mTypeBuckets, 0, sizeof(mTypeBuckets));
    std::memset(mClassBuckets, 0, sizeof(mClassBuckets));
    // Bumped so that any cache filled against an earlier registry misses.
    gDeltaClassGeneration.fetch_add(1, std::memory_order_relaxed);
    gDeltaTypeGeneration.fetch_add(1, std::memory_order_relaxed);
    gHcMetaDataRegistryShutdown = &shutdownMetaDataRegistry;
}

cDeltaMetaDataRegistry& cDeltaMetaDataRegistry::getRegistered()
{
    // The flag is set only after both calls return. A getRegistered made from inside a set-up
    // function re-enters here, but each function's own once-flag makes the second call return at
    // once.
    if (!gDeltaAllRegistered)
    {
        setupDeltaMetaData();
        setupDrawMetaData();
        gDeltaAllRegistered = true;
    }
    return *getIt();
}

int cDeltaMetaDataRegistry::getBucket(const char* text, int length)
{
    // Each byte is sign-extended before it is added, so a byte above 0x7F adds a negative amount,
    // and the sum wraps modulo 2^32. Example: for "ab", h = 97, then 97*37 + 98 = 3687, which is
    // bucket 3687.
    std::uint32_t h = 0;
    for (int i = 0; i < length; ++i)
        h = h * 37u +
            static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(text[i])));
    // The mask picks a bucket only while kBucketCount is a power of two.
    return static_cast<int>(h & (kBucketCount - 1));
}

sDeltaType& cDeltaMetaDataRegistry::registerMetaData(sDeltaType& type)
{
    // Resolved before naming, because the name is built from the records that the getters lead to.
    resolveMetaData(type);
    const cFxName<char> name = cDeltaType(&type).getName();
    const int bucket = getBucket(name.getCStr(), name.length());
    // A record of the same name that is already chained wins. The new record stays unchained, so
    // callers must use the returned reference.
    for (sDeltaType* registered = mTypeBuckets[bucket]; registered != nullptr; registered = registered->mNext)
    {
        if (cDeltaType(registered).getName() == name)
            return *registered;
    }
    // Pushed at the head, so findType and the enumerator meet the newest record of a bucket first.
    type.mNext = mTypeBuckets[bucket];
    mTypeBuckets[bucket] = &type;
    gDeltaTypeGeneration.fetch_add(1, std::memory_order_relaxed);
    return type;
}

void cDeltaMetaDataRegistry::resolveMetaData(sDeltaType& type)
{
    // The flag is set before any recursion, so a type that leads back to itself stops on the
    // second visit.
    if ((type.mKind & kDeltaResolved) != 0)
        return;
    type.mKind |= kDeltaResolved;
    switch (static_cast<int>(type.mKind & kDeltaKindMask))
    {
    case DELTA_KIND_CLASS:
        type.mDetail.mClass.resolve();
        if (sDeltaClass* clazz = type.mDetail.mClass.get())
            resolveMetaData(*clazz);
        break;
    case DELTA_KIND_ENUM:
    {
        type.mDetail.mEnum.resolve();
        sDeltaEnum* record = type.mDetail.mEnum.get();
        // An enum record has its own flag because more than one type record may lead to it; its
        // members get their owner here, once.
        if (record != nullptr && (record->mFlags & kDeltaResolved) == 0)
        {
            record->mFlags |= kDeltaResolved;
            record->mType.resolve();
            for (int i = 0; i < record->mMemberCount; ++i)
                record->mMembers[i].mOwner = record;
        }
        break;
    }
    case DELTA_KIND_POINTER:
        type.mDetail.mPointee.resolve();
        if (sDeltaType* pointee = type.mDetail.mPointee.get())
            resolveMetaData(*pointee);
        break;
    case DELTA_KIND_VECTOR:
    {
        // A vector-like type resolves both its class record and its vector record. The vector
        // record, like an enum, is resolved once under its own flag.
        type.mVector.resolve();
        type.mDetail.mClass.resolve();
        if (sDeltaClass* clazz = type.mDetail.mClass.get())
            resolveMetaData(*clazz);
        sDeltaVectorType* vector = type.mVector.get();
        if (vector != nullptr && (vector->mFlags & kDeltaResolved) == 0)
        {
            vector->mFlags |= kDeltaResolved;
            vector->mElementType.resolve();
        }
        break;
    }
    default:
        break;
    }
}

void cDeltaMetaDataRegistry::resolveMetaData(sDeltaClass& clazz)
{
    if ((clazz.mFlags & kDeltaResolved) != 0)
        return;
    clazz.mFlags |= kDeltaResolved;

    // Only classes with a run-time type enter the class buckets, so findClass never answers with a
    // class that lacks one. The bucket comes from the run-time name, not the reflected name.
    if (clazz.mRunTimeType != nullptr)
    {
        const char* runTimeName = clazz.mRunTimeType->name();
        const int bucket = getBucket(runTimeName, static_cast<int>(std::strlen(runTimeName)));
        clazz.mNext = mClassBuckets[bucket];
        mClassBuckets[bucket] = &clazz;
        gDeltaClassGeneration.fetch_add(1, std::memory_order_relaxed);
    }

    clazz.mType.resolve();

    // Bases get their owner and their resolved record, but their classes are not resolved from
    // here.
    for (int i = 0; i < clazz.mBaseCount; ++i)
    {
        sDeltaBaseClass& base = clazz.mBases[i];
        base.mOwner = &clazz;
        base.mBase.resolve();
    }

    for (int i = 0; i < clazz.mPropertyCount; ++i)
    {
        sDeltaClassProperty& entry = clazz.mProperties[i];
        entry.mOwner = &clazz;
        entry.mProperty.resolve();
        sDeltaProperty* property = entry.mProperty.get();
        if (property == nullptr)
            continue;
        // A property reached from more than one entry is resolved once, while every entry still
        // gets its owner and name.
        if ((property->mFlags & kDeltaResolved) == 0)
        {
            property->mFlags |= kDeltaResolved;
            property->mType.resolve();
        }
        entry.mName.set(cFxName<char>(property->mName));
    }

    for (int i = 0; i < clazz.mMemberFunctionCount; ++i)
    {
        sDeltaClassMemberFunction& entry = clazz.mMemberFunctions[i];
        entry.mOwner = &clazz;
        entry.mFunction.resolve();
        sDeltaMemberFunction* function = entry.mFunction.get();
        // Return and parameter types are resolved once per function record; the entry itself was
        // already given its owner above.
        if (function == nullptr || (function->mFlags & kDeltaResolved) != 0)
            continue;
        function->mFlags |= kDeltaResolved;
        function->mReturnType.resolve();
        for (int p = 0; p < function->mParameterCount; ++p)
            function->mParameterTypes[p].resolve();
    }
}

sDeltaType* cDeltaMetaDataRegistry::findType(const cFxName<char>& name) const
{
    const int bucket = getBucket(name.getCStr(), name.length());
    for (sDeltaType* registered = mTypeBuckets[bucket]; registered != nullptr; registered = registered->mNext)
    {
        // Compares by text with hasNameText, not hasName. cDeltaTypeNameCache::findType calls this
        // method, so asking the thread's cache from here would loop back into it.
        if (cDeltaType(registered).hasNameText(name))
            return registered;
    }
    return nullptr;
}

std::uint32_t cDeltaMetaDataRegistry::getTypeGeneration()
{
    return gDeltaTypeGeneration.load(std::memory_order_relaxed);
}

sDeltaClass* cDeltaMetaDataRegistry::findClass(const std::type_info& type) const
{
    // Loading maps every object to its class, a few classes many times over.
    sClassCacheEntry& cached = classCacheEntry(type);
    const std::uint32_t generation = gDeltaClassGeneration.load(std::memory_order_relaxed);
    // A hit needs the same type_info object in the slot and no class entered since the slot was
    // filled; otherwise the bucket is searched.
    if (cached.mType == &type && cached.mGeneration == generation)
        return cached.mClass;

    const char* runTimeName = type.name();
    const int bucket = getBucket(runTimeName, static_cast<int>(std::strlen(runTimeName)));
    for (sDeltaClass* clazz = mClassBuckets[bucket]; clazz != nullptr; clazz = clazz->mNext)
    {
        // Matches on the run-time name text, so a separate type_info copy of the same type still
        // finds its class. The first match in the bucket, which is the newest registered, wins.
        if (clazz->mRunTimeType != nullptr && std::strcmp(clazz->mRunTimeType->name(), runTimeName) == 0)
        {
            cached.mType = &type;
            cached.mClass = clazz;
            cached.mGeneration = generation;
            return clazz;
        }
    }
    // Misses are not kept, so an unknown type searches its bucket on every call.
    return nullptr;
}

void cDeltaMetaDataRegistry::initPseudonyms(cFxMemoryHeap& heap)
{
    // Until this runs the table has no node heap, and findTypeForPseudonym and shutdown both test
    // for that.
    mPseudonyms.init(heap, true, 0);
}

void cDeltaMetaDataRegistry::addPseudonym(const cFxName<char>& pseudonym, const cFxName<char>& current)
{
    const cDeltaClass clazz(current);
    // When current names no class, a null type is stored, and looking up the pseudonym then gives
    // a null type, just as for an unknown name.
    const cDeltaType type = clazz.getExists() ? clazz.getType() : cDeltaType();
    mPseudonyms.add(type, pseudonym);
}

cDeltaType cDeltaMetaDataRegistry::findTypeForPseudonym(const cFxName<char>& pseudonym) const
{
    // A table that was never set up answers null instead of being searched.
    if (mPseudonyms.getTable().getNodeHeap() == nullptr)
        return cDeltaType();
    cDeltaType type;
    mPseudonyms.find(pseudonym, type);
    return type;
}

void cDeltaMetaDataRegistry::shutdown()
{
    // Before initPseudonyms there is nothing to release.
    if (mPseudonyms.getTable().getNodeHeap() != nullptr)
        mPseudonyms.shutdown();
}

bool cDeltaTypeEnumerator::moveNextClass()
{
    const cDeltaMetaDataRegistry& registry = cDeltaMetaDataRegistry::getRegistered();
    for (;;)
    {
        // Moves along the chain of the previous answer before going on to later buckets.
        if (mCurrent != nullptr)
            mCurrent = mCurrent->mNext;
        // At the end, mCurrent is null and mNextBucket equals kBucketCount, so every further call
        // skips this loop and returns false.
        while (mCurrent == nullptr && mNextBucket != cDeltaMetaDataRegistry::kBucketCount)
            mCurrent = registry.mTypeBuckets[mNextBucket++];
        if (mCurrent == nullptr)
            return false;
        // Type records of every other kind share the buckets and are passed over.
        if ((mCurrent->mKind & kDeltaKindMask) == DELTA_KIND_CLASS)
            return true;
    }
}
