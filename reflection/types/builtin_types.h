#pragma once

// The type records of the built-in value types, for generated records that
// refer to them and for the library's own registration (setupDeltaMetaData).

#include "foundation/text/string.h"
#include "reflection/types/delta_records.h"

// The reflected wide string: kind 5, named "cDeltaString".
using cDeltaString = cFxString<char16_t>;

sDeltaType* getTypeMetaData_sInt8();
sDeltaType* getTypeMetaData_sInt16();
sDeltaType* getTypeMetaData_sInt32();
sDeltaType* getTypeMetaData_sInt64();
sDeltaType* getTypeMetaData_sUInt8();
sDeltaType* getTypeMetaData_sUInt16();
sDeltaType* getTypeMetaData_sUInt32();
sDeltaType* getTypeMetaData_sUInt64();
sDeltaType* getTypeMetaData_sFloat32();
sDeltaType* getTypeMetaData_sFloat64();
sDeltaType* getTypeMetaData_bool();
sDeltaType* getTypeMetaData_cDeltaString();
sDeltaType* getTypeMetaData_void();
