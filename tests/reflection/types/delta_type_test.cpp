/*
 * Tests the cDeltaType and cDeltaVectorType handles over the built-in and test records, each
 * fetched by registered name through typeNamed. The checks cover each type's kind, working size
 * and declared size, and the numeric and float predicates. They also cover a null handle, the
 * pointer and reference records that share one name, enum access, and element access on
 * vector-like types.
 */
#include "reflection/types/delta_type.h"

#include <gtest/gtest.h>

#include <string>

#include "reflection/types/metadata_registry.h"
#include "tests/reflection/test_records.h"

namespace
{

using test_records::typeNamed;

// Copies the handle's name into a std::string so comparisons are by text, not by pointer.
std::string nameText(cDeltaType type)
{
    return type.getName().getCStr();
}

TEST(DeltaType, KindsAndSizes)
{
    struct Case
    {
        const char* name;
        int kind;
        int workingSize;
        int declaredSize;
    };
    // From the table: every integer and float type uses an 8-byte working slot whatever its
    // declared width, while bool, strings, enums, classes and pointers keep their own size for
    // both.
    const int stringSize = static_cast<int>(sizeof(cFxString<char16_t>));
    const int pointerSize = static_cast<int>(sizeof(void*));
    const Case cases[] = {
        {"sInt16", DELTA_KIND_SIGNED, 8, 2},
        {"sInt8", DELTA_KIND_SIGNED, 8, 1},
        {"sUInt64", DELTA_KIND_UNSIGNED, 8, 8},
        {"sFloat32", DELTA_KIND_FLOAT, 8, 4},
        {"sFloat64", DELTA_KIND_FLOAT, 8, 8},
        {"bool", DELTA_KIND_BOOL, 1, 1},
        {"cDeltaString", DELTA_KIND_STRING, stringSize, stringSize},
        {"void", DELTA_KIND_VOID, 0, 0},
        {"eTestMode", DELTA_KIND_ENUM, 4, 4},
        {"cTestValue", DELTA_KIND_CLASS, static_cast<int>(sizeof(test_records::cTestValue)),
         static_cast<int>(sizeof(test_records::cTestValue))},
        {"cTestBaseB*", DELTA_KIND_POINTER, pointerSize, pointerSize},
        // Vector-like: no slot width of its own, the class size inside objects.
        {"cFxVector4", DELTA_KIND_VECTOR, 0, 16},
        {"cFxMatrix4x4", DELTA_KIND_VECTOR, 0, 64},
        // Its record carries 0x10000 above the kind, which readers mask off.
        {"cFxVector2", DELTA_KIND_VECTOR, 0, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const cDeltaType type = typeNamed(c.name);
        ASSERT_TRUE(type.getExists());
        EXPECT_EQ(type.getKind(), c.kind);
        EXPECT_EQ(type.getWorkingSize(), c.workingSize);
        EXPECT_EQ(type.getDeclaredSize(), c.declaredSize);
        // The record found for c.name must report that same name back.
        EXPECT_EQ(nameText(type), c.name);
    }
}

TEST(DeltaType, NullHandleAnswersNothing)
{
    const cDeltaType type;
    EXPECT_FALSE(type.getExists());
    EXPECT_EQ(type.getKind(), 0);
    EXPECT_EQ(type.getWorkingSize(), 0);
    EXPECT_EQ(type.getDeclaredSize(), 0);
    EXPECT_FALSE(type.getBaseType().getExists());
    EXPECT_FALSE(type.getIsNumeric());
    EXPECT_FALSE(type.getIsFloat());
    EXPECT_EQ(type.getName().length(), 0);
    // sChar16 is not registered, so the lookup yields a null handle.
    EXPECT_FALSE(typeNamed("sChar16").getExists());
}

TEST(DeltaType, NumericAndFloatFollowTheKind)
{
    // bool counts as numeric; strings and enums do not, though an enum is 4 bytes wide.
    EXPECT_TRUE(typeNamed("bool").getIsNumeric());
    EXPECT_TRUE(typeNamed("sUInt8").getIsNumeric());
    EXPECT_FALSE(typeNamed("sUInt8").getIsFloat());
    EXPECT_TRUE(typeNamed("sFloat64").getIsFloat());
    EXPECT_FALSE(typeNamed("cDeltaString").getIsNumeric());
    EXPECT_FALSE(typeNamed("eTestMode").getIsNumeric());
}

TEST(DeltaType, PointerAndReferenceShareOneNameAndTheFirstRegisteredWins)
{
    // Both records come straight from their getters, since a lookup by the shared name only ever
    // reaches the pointer.
    const cDeltaType pointer(test_records::getTypeMetaData_cTestBaseBPointer());
    const cDeltaType reference(test_records::getTypeMetaData_cTestBaseBReference());
    EXPECT_EQ(nameText(pointer), "cTestBaseB*");
    EXPECT_EQ(nameText(reference), "cTestBaseB*");
    // Both resolved, only the pointer found by name.
    EXPECT_NE(reference.getRecord()->mKind & kDeltaResolved, 0u);
    EXPECT_EQ(typeNamed("cTestBaseB*"), pointer);
    // Registering the reference record again hands back the pointer record already filed under
    // that name, not the reference.
    EXPECT_EQ(&cDeltaMetaDataRegistry::getRegistered().registerMetaData(*reference.getRecord()),
              pointer.getRecord());
    // Both records resolve their base to the same cTestBaseB type record.
    EXPECT_EQ(pointer.getBaseType(), typeNamed("cTestBaseB"));
    EXPECT_EQ(reference.getBaseType(), typeNamed("cTestBaseB"));
}

TEST(DeltaType, EnumOfAnEnumTypeOnly)
{
    EXPECT_STREQ(typeNamed("eTestMode").getEnum().getName(), "eTestMode");
    EXPECT_FALSE(typeNamed("sInt32").getEnum().getExists());
}

TEST(DeltaVectorType, ElementsOfTheVectorRecord)
{
    // cFxMatrix4x4 is described as 16 sFloat32 elements.
    const cDeltaVectorType matrix(typeNamed("cFxMatrix4x4"));
    EXPECT_EQ(matrix.getNumElements(), 16);
    EXPECT_EQ(matrix.getElementType(), typeNamed("sFloat32"));

    cFxVector4 v(1.0f, 2.0f, 3.0f, 4.0f);
    float element = 0.0f;
    // The get-element function copies element 2 (zero-based), here 3.0, through the out pointer.
    cDeltaVectorType(typeNamed("cFxVector4")).getGetElementFunction()(&v, &element, 2);
    EXPECT_EQ(element, 3.0f);

    // A default vector handle has no elements and no element type.
    const cDeltaVectorType none;
    EXPECT_EQ(none.getNumElements(), 0);
    EXPECT_FALSE(none.getElementType().getExists());
}

} // namespace
