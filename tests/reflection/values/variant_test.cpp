/*
 * Tests a variant: a value slot whose reflected type, looked up by name through typeNamed, decides
 * what it stores. It is written and read as int, float or string, copied, assigned and converted.
 * The tests check that an untyped variant ignores writes, that copies and assignments get storage
 * of their own, and which types a variant may hold.
 */
#include "reflection/values/variant.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/reflection/test_records.h"

namespace
{

using test_records::typeNamed;

// Narrows each UTF-16 unit to a char by truncation, which is enough for the ASCII texts compared
// here. The loop stops at length(), so no terminator is read.
std::string narrowInVariant(const cFxString<char16_t>& s)
{
    std::string out;
    for (int i = 0; i < s.length(); ++i)
        out += static_cast<char>(s.getCStr()[i]);
    return out;
}

TEST(Variant, DefaultHasNoTypeAndIgnoresAssignments)
{
    cDeltaVariant variant;
    EXPECT_FALSE(variant.getExists());
    // An untyped variant has nowhere to store the 5. The write is dropped, and the reads fall back
    // to 0 and an empty string.
    variant.assignInt(5);
    EXPECT_EQ(variant.retrieveInt(), 0);
    EXPECT_EQ(narrowInVariant(variant.retrieveString()), "");
}

TEST(Variant, CopiedStringOutlivesTheOriginal)
{
    // Made on the heap so that deleting it below shows the copy keeps nothing pointing into the
    // original's string.
    auto* original = new cDeltaVariant(typeNamed("cDeltaString"));
    EXPECT_EQ(narrowInVariant(original->retrieveString()), "");
    original->assignString(u"kept text");
    const cDeltaVariant copy(*original);
    EXPECT_NE(copy.getData(), original->getData()); // its own storage
    original->assignString(u"changed");
    delete original;
    EXPECT_EQ(copy.getType(), typeNamed("cDeltaString"));
    EXPECT_EQ(narrowInVariant(copy.retrieveString()), "kept text");
}

TEST(Variant, SlotKeepsTheWorkingSizeNotTheDeclaredOne)
{
    cDeltaVariant small(typeNamed("sInt8"));
    // 300 does not fit an 8-bit type, yet it comes back intact here and in the copy. So both the
    // slot and the copy constructor size storage by more than the declared type.
    small.assignInt(300);
    EXPECT_EQ(small.retrieveInt(), 300);
    const cDeltaVariant copy(small);
    EXPECT_EQ(copy.retrieveInt(), 300);
}

TEST(Variant, SelfAssignmentKeepsTheString)
{
    cDeltaVariant variant(typeNamed("cDeltaString"));
    variant.assignString(u"self");
    cDeltaVariant& same = variant;
    // Assigning a variant to itself through a reference must not give up the string before reading
    // it.
    variant = same;
    EXPECT_EQ(narrowInVariant(variant.retrieveString()), "self");
    EXPECT_EQ(variant.getType(), typeNamed("cDeltaString"));
}

TEST(Variant, AssignmentReplacesAStringByANumber)
{
    cDeltaVariant number(typeNamed("sFloat32"));
    number.assignFloat(2.5);
    cDeltaVariant variant(typeNamed("cDeltaString"));
    variant.assignString(u"to be released");
    // Assignment replaces the type as well as the value: the string is released and the float
    // takes its place.
    variant = number;
    EXPECT_EQ(variant.getType(), typeNamed("sFloat32"));
    EXPECT_EQ(variant.retrieveFloat(), 2.5);

    cDeltaVariant text(typeNamed("cDeltaString"));
    text.assignString(u"abc");
    variant = text;
    // Changing the source afterwards leaves the target's "abc", so assignment copies the text
    // rather than sharing it.
    text.assignString(u"other");
    EXPECT_EQ(narrowInVariant(variant.retrieveString()), "abc");
}

TEST(Variant, ValidTypesAreValueKindsOnly)
{
    const struct
    {
        const char* name;
        bool valid;
    } cases[] = {
        {"void", true},        {"bool", true},          {"sUInt64", true},     {"cDeltaString", true},
        {"eTestMode", true},   {"sFloat32", true},      {"cTestValue", false}, {"cTestBaseB*", false},
        {"cFxVector4", false}, {"cFxMatrix4x4", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cDeltaVariant::isValidVariantType(typeNamed(c.name)), c.valid) << c.name;
    // A default-constructed type also counts as valid, matching the typeless variant of the first
    // test.
    EXPECT_TRUE(cDeltaVariant::isValidVariantType(cDeltaType()));
}

TEST(Variant, ConversionsWorkOnItsOwnStorage)
{
    cDeltaVariant mode(typeNamed("eTestMode"));
    // Assigning an enumerator name to an enum-typed variant stores its number, here -1.
    // convertFrom then carries that number into a 64-bit integer.
    mode.assignString(u"TEST_MODE_NONE");
    EXPECT_EQ(mode.retrieveInt(), -1);
    cDeltaVariant number(typeNamed("sInt64"));
    number.convertFrom(mode);
    EXPECT_EQ(number.retrieveInt(), -1);
}

} // namespace
