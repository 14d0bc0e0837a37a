#include "reflection/values/blob_owner.h"

#include <new>

#include "reflection/types/delta_class.h"

namespace
{

// The base is abstract: there is nothing to construct, and its destructor
// does nothing.
void destructBlobOwner(void*) {}

// Frees the memory without running a destructor. The allocation starts at
// the most derived object, which need not be where the base part lies.
void deleteBlobOwner(void* object)
{
    if (object == nullptr)
        return;
    ::operator delete(dynamic_cast<void*>(static_cast<cDeltaBlobOwner*>(object)));
}

} // namespace

sDeltaClass* getMetaData_cDeltaBlobOwner()
{
    static sDeltaClass record = {
        "cDeltaBlobOwner",
        &getTypeMetaData_cDeltaBlobOwner,
        &typeid(cDeltaBlobOwner),
        kDeltaClassPolymorphic | kDeltaClassAbstract,
        static_cast<std::int32_t>(sizeof(cDeltaBlobOwner)),
        nullptr,
        &destructBlobOwner,
        nullptr,
        &deleteBlobOwner,
        &DeltaCastMostDerived<cDeltaBlobOwner>,
        0,
        nullptr,
        0,
        nullptr,
        0,
        nullptr,
        nullptr,
        nullptr,
    };
    return &record;
}

sDeltaType* getTypeMetaData_cDeltaBlobOwner()
{
    static sDeltaType record = {DELTA_KIND_CLASS, &getMetaData_cDeltaBlobOwner, {}, nullptr};
    return &record;
}
