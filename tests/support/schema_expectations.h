// Checks of generated class records shared by the schema tests: a class found
// by name, and its own properties in order with their types and form flags.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "reflection/types/delta_class.h"
#include "reflection/types/delta_property.h"
#include "reflection/types/delta_type.h"
#include "reflection/types/metadata_registry.h"

namespace schema_expectations
{

constexpr std::uint32_t kArray = kDeltaPropertyArray;
constexpr std::uint32_t kOwned = kDeltaPropertyOwning;
constexpr std::uint32_t kAddress = kDeltaPropertyGetAsPointer;

// References are named as pointers in the registry ("cHcSceneGraphNode*").
struct sProperty
{
    const char* name;
    const char* type;
    std::uint32_t flags;
};

inline cDeltaClass classNamed(const char* name)
{
    cDeltaMetaDataRegistry::getRegistered();
    return cDeltaClass(cFxName<char>(name));
}

// The class's property records from index `first` on are `expected`, in
// order, each found by its name.
inline void expectPropertiesFrom(const cDeltaClass& clazz, int first, const std::vector<sProperty>& expected)
{
    const sDeltaClass& record = *clazz.getRecord();
    ASSERT_LE(first + static_cast<int>(expected.size()), record.mPropertyCount);
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE(expected[i].name);
        const cDeltaProperty property = clazz.findProperty(cFxName<char>(expected[i].name));
        ASSERT_TRUE(property.getExists());
        EXPECT_EQ(property.getEntry(), &record.mProperties[first + static_cast<int>(i)]);
        EXPECT_EQ(property.getFlags() & ~kDeltaResolved, expected[i].flags);
        EXPECT_EQ(property.getType().getName(), cFxName<char>(expected[i].type));
    }
}

} // namespace schema_expectations
