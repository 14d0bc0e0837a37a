/*
 * Exercises the mutable string, whose records live in the compacting memory's arrays heap. It
 * checks sized construction and what copying and assigning keep of a record with an embedded NUL.
 * It also covers conversion between 8- and 16-bit characters, growth with extend, self-assignment
 * and swapping. Free-unit counts taken before and after show when a record is allocated.
 */
#include "foundation/text/mutable_string.h"

#include <gtest/gtest.h>

#include "foundation/text/string.h"
#include "tests/foundation/string_test_support.h"

namespace
{

TEST(MutableString, SizedRecordsStartAsEmptyCStrings)
{
    const unsigned long before = string_test::arraysFreeUnits();
    // A size of 0 allocates no record, so the free units don't move.
    cFxMutableString<char> none(0);
    EXPECT_EQ(none.length(), 0);
    EXPECT_EQ(string_test::arraysFreeUnits(), before);

    cFxMutableString<char> five(5);
    // The length is the requested size, but the characters start as NULs, so getCStr reads as
    // empty until they are written.
    EXPECT_EQ(five.length(), 5);
    EXPECT_STREQ(five.getCStr(), "");
    EXPECT_EQ(string_test::allocationSizeOf(five), 21u);
    for (int i = 0; i < 5; ++i)
    {
        five[i] = static_cast<char>('v' + i);
    }
    EXPECT_STREQ(five.getCStr(), "vwxyz");
}

TEST(MutableString, CopyStopsAtTheFirstNulWhileAssignmentTakesTheRecord)
{
    const cFxMutableString<char> withNul("a\0b", 3);
    ASSERT_EQ(withNul.length(), 3);

    // The copy constructor measures up to the first NUL, giving "a" of length 1. Assignment keeps
    // all three characters in a record of its own.
    const cFxMutableString<char> copied(withNul);
    EXPECT_EQ(copied.length(), 1);
    EXPECT_STREQ(copied.getCStr(), "a");

    cFxMutableString<char> assigned;
    assigned = withNul;
    EXPECT_EQ(assigned.length(), 3);
    EXPECT_EQ(assigned.getCStr()[2], 'b');
    EXPECT_NE(assigned.getCStr(), withNul.getCStr());

    // Converting to a shared string copies the whole record.
    const cFxString<char> shared(withNul);
    EXPECT_EQ(shared.length(), 3);
}

TEST(MutableString, WidthConversions)
{
    // Widening sign-extends the byte 0xE9 to 0xFFE9; narrowing keeps only the low byte, 0xAC of
    // 0x20AC.
    const cFxMutableString<char16_t> wide("\xE9");
    EXPECT_EQ(wide.getCStr()[0], char16_t{0xFFE9});
    const cFxMutableString<char> narrow(u"\u20AC");
    EXPECT_EQ(static_cast<unsigned char>(narrow.getCStr()[0]), 0xAC);
    // Converting from a wide string of length 5 stops at its NUL, giving length 2.
    const cFxMutableString<char> fromWideString(cFxString<char16_t>(u"ok\0no", 5));
    EXPECT_EQ(fromWideString.length(), 2);
}

TEST(MutableString, ExtendKeepsTheTextAndTerminatesTheRecord)
{
    cFxMutableString<char> s("abc");
    s.extend(8);
    EXPECT_EQ(s.length(), 8);
    EXPECT_STREQ(s.getCStr(), "abc");
    EXPECT_EQ(s[3], '\0');
    // After extend to 8, indices 3 through 8 hold NULs, index 8 being the terminator.
    EXPECT_EQ(s[8], '\0');

    cFxMutableString<char16_t> empty;
    empty.extend(4);
    EXPECT_EQ(empty.length(), 4);
    EXPECT_EQ(empty[0], u'\0');
    EXPECT_EQ(empty[4], u'\0');
}

TEST(MutableString, SelfAssignmentKeepsTheText)
{
    cFxMutableString<char> s("mine");
    // Three self-assignment forms follow: the same object, the object through its base type, and
    // its own characters. Each leaves the text as it was.
    s = s;
    EXPECT_STREQ(s.getCStr(), "mine");
    s = static_cast<const cFxBaseString<char>&>(s);
    EXPECT_STREQ(s.getCStr(), "mine");
    s = s.getModCStr();
    EXPECT_STREQ(s.getCStr(), "mine");
    EXPECT_EQ(s.length(), 4);
}

TEST(MutableString, SwapExchangesHandlesWithoutAllocating)
{
    cFxMutableString<char> empty;
    cFxMutableString<char> full("full");
    const char* fullChars = full.getCStr();
    const unsigned long before = string_test::arraysFreeUnits();
    // Swapping exchanges the records, so the free units are unchanged and empty now holds full's
    // original characters.
    empty.swap(full);
    EXPECT_EQ(string_test::arraysFreeUnits(), before);
    EXPECT_EQ(empty.getCStr(), fullChars);
    EXPECT_STREQ(empty.getCStr(), "full");
    EXPECT_EQ(full.length(), 0);
}

} // namespace
