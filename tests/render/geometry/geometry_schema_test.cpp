// The generated records of the model's classes (references are named as
// pointers in the registry): each class with its properties in order and
// their forms, the write-only and read-in-place properties, and the maths
// wrappers with their conversions.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "metadata/draw_metadata.h"
#include "reflection/types/delta_class.h"
#include "reflection/types/delta_property.h"
#include "reflection/types/delta_type.h"
#include "reflection/types/metadata_registry.h"
#include "render/geometry/geometry_reflectors.h"
#include "tests/support/schema_expectations.h"

namespace
{

using namespace schema_expectations;

// Every class of the model's part of the schema, its properties in order
// with the form's flags and the value's type.
TEST(GeometrySchemaTest, EveryClassAndPropertyIsFound)
{
    const std::vector<sProperty> geometry = {{"LODController", "cHcGeometryLODController*", kArray | kOwned},
                                             {"Material", "cHcBaseMaterial*", kArray | kOwned},
                                             {"SourceLToPTransform", "cFxMatrix4x4", kArray},
                                             {"TransformDependency", "sInt32", kArray},
                                             {"TransformName", "cDeltaString", kArray},
                                             {"Root", "cHcSceneGraphNode*", kOwned},
                                             {"CollisionRoot", "cHcSceneGraphNode*", kOwned},
                                             {"RequiresScaledTransforms", "bool", 0},
                                             {"RootMinExtents", "cFxVector4", kAddress},
                                             {"RootMaxExtents", "cFxVector4", kAddress},
                                             {"VertexData", "cHcGeometryVertexData*", kOwned},
                                             {"NamedObject", "cHcNamedGeometryObject*", kArray | kOwned},
                                             {"OcclusionRegionMin", "cFxVector4", kArray | kAddress},
                                             {"OcclusionRegionMax", "cFxVector4", kArray | kAddress},
                                             {"IgnoreCullCheck", "bool", 0}};
    const struct
    {
        const char* name;
        std::uint32_t flags;
        std::vector<sProperty> properties;
    } cases[] = {
        {"cHcGeometry", kDeltaClassPolymorphic, geometry},
        {"cHcGeometryLODController", 0, {{"LOD", "sFloat32", kArray}}},
        {"cHcNamedGeometryObject",
         0,
         {{"Visible", "bool", 0},
          {"Collidable", "bool", 0},
          {"Name", "cDeltaString", 0},
          {"SphereCentre", "cFxVector4", 0},
          {"SphereRadius", "sFloat32", 0},
          {"SphereTransformID", "sInt32", 0},
          {"TransformID", "sInt32", kArray}}},
        {"cHcGeometryVertexData", kDeltaClassPolymorphic, {}},
        {"cHcSceneGraphNode",
         kDeltaClassPolymorphic,
         {{"Child", "cHcSceneGraphNode*", kArray | kOwned}, {"IgnoreCullCheck", "bool", 0}}},
        {"cHcRMatrix4x4", 0, {{"Element", "sFloat32", kArray}}},
        {"cHcRVector4", 0, {{"Element", "sFloat32", kArray}}},
        {"cHcRVector2", 0, {{"Element", "sFloat32", kArray}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const cDeltaClass clazz = classNamed(c.name);
        ASSERT_TRUE(clazz.getExists());
        const sDeltaClass& record = *clazz.getRecord();
        EXPECT_EQ(record.mFlags & ~kDeltaResolved, c.flags);
        EXPECT_EQ(record.mBaseCount, 0);
        EXPECT_NE(record.mNew, nullptr);
        ASSERT_EQ(record.mPropertyCount, static_cast<int>(c.properties.size()));
        expectPropertiesFrom(clazz, 0, c.properties);
    }
}

// The model cannot report its IgnoreCullCheck (write-only); elements of its
// controllers and named objects are filled in place (no set); the count of
// every transform list is the number of transforms.
TEST(GeometrySchemaTest, FormsGiveEachPropertyItsHooks)
{
    const cDeltaClass geometry = classNamed("cHcGeometry");
    const struct
    {
        const char* name;
        bool get;
        bool set;
        bool setCount;
    } cases[] = {
        {"IgnoreCullCheck", false, true, false}, {"LODController", true, false, true},
        {"NamedObject", true, false, true},      {"TransformName", true, true, true},
        {"RootMinExtents", true, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const sDeltaProperty* record = geometry.findProperty(cFxName<char>(c.name)).getRecord();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->mGet != nullptr, c.get);
        EXPECT_EQ(record->mSet != nullptr, c.set);
        EXPECT_EQ(record->mSetCount != nullptr, c.setCount);
    }
}

// The value classes: vectors of 2, 4 and 16 floats, and wrappers holding
// exactly those floats, 16, 4 and 2 fixed elements, each converting to its
// vector class.
TEST(GeometrySchemaTest, MathsValuesAndTheirWrappers)
{
    const struct
    {
        const char* vector;
        int elements;
        const char* wrapper;
        sDeltaType* (*vectorType)();
    } cases[] = {{"cFxVector2", 2, "cHcRVector2", &getTypeMetaData_cFxVector2},
                 {"cFxVector4", 4, "cHcRVector4", &getTypeMetaData_cFxVector4},
                 {"cFxMatrix4x4", 16, "cHcRMatrix4x4", &getTypeMetaData_cFxMatrix4x4}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.vector);
        cDeltaMetaDataRegistry::getRegistered();
        const cDeltaType type{cFxName<char>(c.vector)};
        ASSERT_TRUE(type.getExists());
        EXPECT_EQ(type.getKind(), DELTA_KIND_VECTOR);
        EXPECT_EQ(cDeltaVectorType(type).getNumElements(), c.elements);

        const sDeltaClass& wrapper = *classNamed(c.wrapper).getRecord();
        EXPECT_EQ(wrapper.mSize, c.elements * 4);
        ASSERT_EQ(wrapper.mMemberFunctionCount, 1);
        EXPECT_EQ(wrapper.mMemberFunctions[0].mFunction.get()->mReturnType.get(), c.vectorType());
    }

    // The conversion hands out the wrapped vector itself.
    cHcRVector4 wrapped;
    const sDeltaMemberFunction* conversion =
        classNamed("cHcRVector4").getRecord()->mMemberFunctions[0].mFunction.get();
    void* converted = nullptr;
    conversion->mInvoke(&wrapped, &converted, nullptr);
    EXPECT_EQ(converted, &wrapped.mVector);

    // Element i of a wrapper is float i of its vector, read and written
    // through the thunks.
    const sDeltaProperty* element =
        classNamed("cHcRVector4").findProperty(cFxName<char>("Element")).getRecord();
    ASSERT_EQ(element->mGetCount(&wrapped), 4);
    double slot = 2.5;
    element->mSet(&wrapped, &slot, 3);
    EXPECT_EQ(static_cast<const cFxVector4&>(wrapped).w, 2.5f);
    wrapped.mVector.y = -1.0f;
    element->mGet(&wrapped, &slot, 1);
    EXPECT_EQ(slot, -1.0);
}

} // namespace
