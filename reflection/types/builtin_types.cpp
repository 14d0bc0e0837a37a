/*
 * Defines one static type record for each built-in value type and registers them with the metadata
 * registry. Each getTypeMetaData_ function returns the address of a function-local static record,
 * so every call yields the same record, and generated records can point their getters at it.
 * setupDeltaMetaData hands these records, plus the blob owner's record, to the registry once per
 * run.
 */
#include "reflection/types/builtin_types.h"

#include "reflection/values/blob_owner.h"
#include "reflection/types/metadata_registry.h"
#include "reflection/types/metadata_setup.h"

// The record starts unresolved, with its size in the detail word, an empty vector reference and a
// null bucket chain for the registry to fill. Bool, string and void take size 0, since only the
// numeric kinds read the size.
#define DELTA_BUILTIN_TYPE(name, kind, size)                                                                 \
    sDeltaType* getTypeMetaData_##name()                                                                     \
    {                                                                                                        \
        static sDeltaType record = {kind, uDeltaTypeDetail(size), {}, nullptr};                              \
        return &record;                                                                                      \
    }

DELTA_BUILTIN_TYPE(sInt8, DELTA_KIND_SIGNED, 1)
DELTA_BUILTIN_TYPE(sInt16, DELTA_KIND_SIGNED, 2)
DELTA_BUILTIN_TYPE(sInt32, DELTA_KIND_SIGNED, 4)
DELTA_BUILTIN_TYPE(sInt64, DELTA_KIND_SIGNED, 8)
DELTA_BUILTIN_TYPE(sUInt8, DELTA_KIND_UNSIGNED, 1)
DELTA_BUILTIN_TYPE(sUInt16, DELTA_KIND_UNSIGNED, 2)
DELTA_BUILTIN_TYPE(sUInt32, DELTA_KIND_UNSIGNED, 4)
DELTA_BUILTIN_TYPE(sUInt64, DELTA_KIND_UNSIGNED, 8)
DELTA_BUILTIN_TYPE(sFloat32, DELTA_KIND_FLOAT, 4)
DELTA_BUILTIN_TYPE(sFloat64, DELTA_KIND_FLOAT, 8)
DELTA_BUILTIN_TYPE(bool, DELTA_KIND_BOOL, 0)
DELTA_BUILTIN_TYPE(cDeltaString, DELTA_KIND_STRING, 0)
DELTA_BUILTIN_TYPE(void, DELTA_KIND_VOID, 0)

#undef DELTA_BUILTIN_TYPE

void setupDeltaMetaData()
{
    static bool done = false;
    if (done)
        return;
    // The flag is set before any registration, so a call that arrives while registration is still
    // running returns at once and nothing is registered twice.
    done = true;
    // getIt, not getRegistered: this is part of what getRegistered runs.
    cDeltaMetaDataRegistry& registry = *cDeltaMetaDataRegistry::getIt();
    // Fourteen records are registered: all thirteen built-ins defined above and the blob owner's.
    registry.registerMetaData(*getTypeMetaData_sInt32());
    registry.registerMetaData(*getTypeMetaData_sInt64());
    registry.registerMetaData(*getTypeMetaData_sUInt8());
    registry.registerMetaData(*getTypeMetaData_void());
    registry.registerMetaData(*getTypeMetaData_sUInt16());
    registry.registerMetaData(*getTypeMetaData_cDeltaString());
    registry.registerMetaData(*getTypeMetaData_sInt16());
    registry.registerMetaData(*getTypeMetaData_cDeltaBlobOwner());
    registry.registerMetaData(*getTypeMetaData_sUInt32());
    registry.registerMetaData(*getTypeMetaData_bool());
    registry.registerMetaData(*getTypeMetaData_sFloat64());
    registry.registerMetaData(*getTypeMetaData_sInt8());
    registry.registerMetaData(*getTypeMetaData_sUInt64());
    registry.registerMetaData(*getTypeMetaData_sFloat32());
}
