/*
 * Tests cDeltaClass, cDeltaProperty and cDeltaEnum against the hand-written test records, fetching
 * each class by registered name through a small helper. The checks cover which kinds a class
 * lookup accepts, how property search chooses among entries with the same name, and that property
 * hooks act on the subobject that declares them. They also cover base-class tests, casts to the
 * dynamic most-derived class, and enum member lookup by name and by value. The records must
 * already be registered; the tests only read them and write into local objects.
 */
#include "reflection/types/delta_class.h"

#include <gtest/gtest.h>

#include <cstring>

#include "reflection/types/delta_enum.h"
#include "reflection/types/delta_property.h"
#include "tests/reflection/test_records.h"

namespace
{

using namespace test_records;

// Builds a handle from a registry name; a name that is not a class or vector-like class gives a
// handle whose getExists is false, as the first test shows.
cDeltaClass classNamed(const char* name)
{
    return cDeltaClass(cFxName<char>(name));
}

TEST(DeltaClass, ByNameOnlyForClassesAndVectorLikeClasses)
{
    EXPECT_FALSE(classNamed("eTestMode").getExists());
    EXPECT_FALSE(classNamed("sInt32").getExists());
    EXPECT_FALSE(classNamed("cTestBaseB*").getExists());
    const cDeltaClass vector = classNamed("cFxVector4");
    ASSERT_TRUE(vector.getExists());
    EXPECT_STREQ(vector.getName(), "cFxVector4");
    EXPECT_EQ(vector.getType(), typeNamed("cFxVector4"));
}

TEST(DeltaClass, FindPropertyPrefersTheDerivedEntryAndMatchesCaseExactly)
{
    const cDeltaClass derived = classNamed("cTestDerived");
    const cDeltaProperty value = derived.findProperty(cFxName<char>("Value"));
    ASSERT_TRUE(value.getExists());
    // Entry 1 is the "Value" inherited from cTestBaseB and entry 2 is cTestDerived's own, so with
    // two matches the search must return the derived entry.
    EXPECT_EQ(value.getEntry(), &derived.getRecord()->mProperties[2]);

    EXPECT_FALSE(derived.findProperty(cFxName<char>("value")).getExists());
    EXPECT_FALSE(derived.findProperty(cFxName<char>("Missing")).getExists());
    // A default handle has no record, so the search simply finds nothing.
    EXPECT_FALSE(cDeltaClass().findProperty(cFxName<char>("Value")).getExists());
}

TEST(DeltaClass, PropertyInvokesReachTheDeclaringSubobject)
{
    cTestMoreDerived object;
    const cDeltaClass clazz = classNamed("cTestMoreDerived");
    // A 64-bit slot matches the 8-byte working size of signed types; the same 41 goes to the base
    // "Value" and to "A" before the slot is reused.
    std::int64_t slot = 41;
    // Entry 1 is cTestBaseB's "Value", which lies in the second base.
    cDeltaProperty(&clazz.getRecord()->mProperties[1]).invokeSet(&object, &slot, 0);
    clazz.findProperty(cFxName<char>("A")).invokeSet(&object, &slot, 0);
    slot = 7;
    // By name, cTestMoreDerived resolves "Value" to cTestDerived's own entry, so 7 lands in
    // mOwnValue and not in the cTestBaseB member.
    clazz.findProperty(cFxName<char>("Value")).invokeSet(&object, &slot, 0);
    EXPECT_EQ(static_cast<cTestBaseB&>(object).mValue, 41);
    EXPECT_EQ(object.mA, 41);
    EXPECT_EQ(object.mOwnValue, 7);

    std::int64_t out = 0;
    // Reading through entry 1 applies the same base adjustment as the write did, giving back 41.
    cDeltaProperty(&clazz.getRecord()->mProperties[1]).invokeGet(&object, &out, 0);
    EXPECT_EQ(out, 41);
}

TEST(DeltaClass, IsAThroughBasesNotInReverse)
{
    struct Case
    {
        const char* derived;
        const char* base;
        bool expected;
    };
    // isA follows base links upward only, counts a class as itself, and reaches a second base
    // (cTestBaseB) as well as a first.
    const Case cases[] = {
        {"cTestMoreDerived", "cTestBaseB", true},   {"cTestMoreDerived", "cTestBaseA", true},
        {"cTestMoreDerived", "cTestDerived", true}, {"cTestDerived", "cTestDerived", true},
        {"cTestBaseB", "cTestMoreDerived", false},  {"cTestBaseB", "cTestBaseA", false},
        {"cTestBlob", "cDeltaBlobOwner", true},     {"cTestValue", "cTestBaseB", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classNamed(c.derived).isA(classNamed(c.base)), c.expected)
            << c.derived << " isA " << c.base;

    // With null handles, null isA null holds, but a null paired with a real class fails in either
    // direction.
    EXPECT_TRUE(cDeltaClass().isA(cDeltaClass()));
    EXPECT_FALSE(classNamed("cTestBaseB").isA(cDeltaClass()));
    EXPECT_FALSE(cDeltaClass().isA(classNamed("cTestBaseB")));
}

TEST(DeltaClass, CastMostDerivedFindsTheDynamicClass)
{
    cTestMoreDerived object;
    cTestBaseB* base = &object;
    cDeltaClass result;
    // The returned address is the complete object, which differs from base because cTestBaseB is
    // the second base; result is set to the dynamic class.
    void* mostDerived = classNamed("cTestBaseB").castMostDerived(base, result);
    EXPECT_EQ(mostDerived, static_cast<void*>(&object));
    EXPECT_STREQ(result.getName(), "cTestMoreDerived");

    // Not polymorphic, or nothing to look at: unchanged.
    cTestValue value;
    // cTestValue has no vtable, so pointer and class come back as given; a null pointer likewise
    // returns null and sets result to the queried class.
    EXPECT_EQ(classNamed("cTestValue").castMostDerived(&value, result), &value);
    EXPECT_STREQ(result.getName(), "cTestValue");
    EXPECT_EQ(classNamed("cTestBaseB").castMostDerived(nullptr, result), nullptr);
    EXPECT_STREQ(result.getName(), "cTestBaseB");
}

TEST(DeltaProperty, GetWithoutGetHookDefaultConstructsAClassValue)
{
    cTestValue value;
    value.mTint.r = 0.25f;
    const cDeltaProperty tint = classNamed("cTestValue").findProperty(cFxName<char>("Tint"));
    ASSERT_TRUE(tint.getExists());
    ASSERT_EQ(tint.getRecord()->mGet, nullptr);

    // Zeroed storage sized and aligned for cTestColour lets the test tell a freshly constructed
    // value (all 1.0) from untouched bytes.
    alignas(cTestColour) unsigned char slot[sizeof(cTestColour)];
    std::memset(slot, 0, sizeof(slot));
    tint.invokeGet(&value, slot, 0);
    EXPECT_EQ(reinterpret_cast<cTestColour*>(slot)->r, 1.0f); // fresh, not the member's 0.25
    EXPECT_EQ(reinterpret_cast<cTestColour*>(slot)->a, 1.0f);

    // With no get hook and no slot, the call must return without constructing anything.
    tint.invokeGet(&value, nullptr, 0); // no slot: nothing to construct
}

TEST(DeltaProperty, NullHandleDoesNothing)
{
    const cDeltaProperty none;
    std::int64_t slot = 5;
    // Every invoke on a null property leaves slot at 5, even with a null object.
    none.invokeGet(nullptr, &slot, 0);
    none.invokeSet(nullptr, &slot, 0);
    none.invokeSetCount(nullptr, 3);
    none.invokeInsert(nullptr, &slot, nullptr);
    EXPECT_EQ(slot, 5);
    EXPECT_FALSE(none.getType().getExists());
    EXPECT_EQ(none.getName().length(), 0);
}

TEST(DeltaEnum, MembersByExactNameAndByFirstValue)
{
    // Name lookup needs an exact, full, case-sensitive match; value lookup returns the first
    // member in declaration order, so 0 gives TEST_MODE_FIRST though TEST_MODE_DEFAULT is also 0.
    const cDeltaEnum mode = typeNamed("eTestMode").getEnum();
    EXPECT_EQ(mode.findMember(cFxName<char>("TEST_MODE_FAR")).getValue(), 5);
    EXPECT_EQ(mode.findMember(cFxName<char>("TEST_MODE_NONE")).getValue(), -1);
    EXPECT_FALSE(mode.findMember(cFxName<char>("test_mode_far")).getExists());
    EXPECT_FALSE(mode.findMember(cFxName<char>("TEST_MODE_FA")).getExists());

    EXPECT_STREQ(mode.findMember(-1).getName(), "TEST_MODE_NONE");
    EXPECT_STREQ(mode.findMember(0).getName(), "TEST_MODE_FIRST"); // before TEST_MODE_DEFAULT
    EXPECT_FALSE(mode.findMember(3).getExists());                  // the gap

    // Default member and enum handles answer with zero and an empty name rather than a null
    // string.
    EXPECT_EQ(cDeltaEnumMember().getValue(), 0);
    EXPECT_STREQ(cDeltaEnum().getName(), "");
    EXPECT_FALSE(cDeltaEnum().findMember(0).getExists());
}

} // namespace
