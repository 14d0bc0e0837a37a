/*
 * Checks the reference-counted string against its record layout, its shared counts and its text
 * conversions. The string_test helpers read a string's record, count, handle and allocation size,
 * and arraysFreeUnits reports the free units of the array region, so a test can see whether a
 * construction took or gave back memory. Copies are checked for sharing, width conversion for sign
 * extension and low-byte narrowing, and number and printf-style formatting for exact text and a
 * 4095-character bound. An oversized string must stop the program with exit code 255 and a message
 * giving the requested size.
 */
#include "foundation/text/string.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cwchar>
#include <string>

#include "foundation/text/mutable_string.h"
#include "foundation/text/name.h"
#include "tests/foundation/string_test_support.h"

using string_test::allocationSizeOf;
using string_test::countOf;
using string_test::recordOf;

namespace
{

// --- Records ----------------------------------------------------------------

TEST(StringRecord, EmptyStringsHaveNoRecordAndReadAsNul)
{
    // Free units are read before and after the four constructions; equal figures mean none of the
    // empty strings took a record from the array region.
    const unsigned long before = string_test::arraysFreeUnits();
    const cFxString<char> defaulted;
    const cFxString<char> fromNull(static_cast<const char*>(nullptr));
    const cFxString<char> fromEmpty("");
    const cFxString<char16_t> wideFromNull(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(string_test::arraysFreeUnits(), before);
    for (const cFxString<char>* s : {&defaulted, &fromNull, &fromEmpty})
    {
        EXPECT_EQ(s->length(), 0);
        // Even with no record, getCStr must give a readable pointer, so callers can index [0]
        // without a null check.
        ASSERT_NE(s->getCStr(), nullptr);
        EXPECT_EQ(s->getCStr()[0], '\0');
    }
    EXPECT_EQ(wideFromNull.length(), 0);
    EXPECT_EQ(wideFromNull.getCStr()[0], u'\0');
}

TEST(StringRecord, RecordIsExactlySixteenBytesOverTheCharacters)
{
    for (int n : {1, 5, 16, 100})
    {
        const std::string text(static_cast<size_t>(n), 'q');
        const cFxString<char> narrow(text.c_str());
        const cFxString<char16_t> wide(text.c_str());
        // The record costs 16 bytes over the characters at each size, and wide characters take two
        // bytes each: 5 characters need 21 bytes narrow and 26 wide.
        EXPECT_EQ(allocationSizeOf(narrow), static_cast<unsigned long>(n + 16));
        EXPECT_EQ(allocationSizeOf(wide), static_cast<unsigned long>(2 * n + 16));
        EXPECT_EQ(narrow.length(), n);
        EXPECT_EQ(wide.length(), n);
        // Index n is one past the counted text, so the record must hold a terminating NUL there.
        EXPECT_EQ(narrow.getCStr()[n], '\0');
        // A plain string's link word is its own handle; the reserved word is -1.
        EXPECT_EQ(recordOf(narrow)->mLink, string_test::handleOf(narrow));
        EXPECT_EQ(recordOf(narrow)->mReserved, -1);
        EXPECT_EQ(countOf(narrow), 1);
    }
}

TEST(StringRecord, CountedConstructorCopiesNulsInside)
{
    const cFxString<char> s("a\0b", 3);
    EXPECT_EQ(s.length(), 3);
    EXPECT_EQ(s[1], '\0');
    EXPECT_EQ(s[2], 'b');
    // A count of 0 gives an empty string even though the pointer names three characters.
    EXPECT_EQ(cFxString<char>("abc", 0).length(), 0);
}

TEST(StringRecord, CopiesBetweenStringsShareWhileCopiesThroughTheBaseDoNot)
{
    const cFxString<char> original("shared text");
    {
        const cFxString<char> copy(original);
        // Copying from another cFxString shares the same characters and raises the count to 2.
        EXPECT_EQ(copy.getCStr(), original.getCStr());
        EXPECT_EQ(countOf(original), 2);

        const cFxBaseString<char>& base = original;
        // Through a cFxBaseString reference the copy gets its own record with count 1, while the
        // original's count stays at 2 and the texts still compare equal.
        const cFxString<char> separate(base);
        EXPECT_NE(separate.getCStr(), original.getCStr());
        EXPECT_EQ(countOf(separate), 1);
        EXPECT_EQ(countOf(original), 2);
        EXPECT_TRUE(separate == original);
    }
    // Leaving the block drops both the shared copy and the separate one, so the original's count
    // falls back to 1.
    EXPECT_EQ(countOf(original), 1);
    EXPECT_STREQ(original.getCStr(), "shared text");

    cFxString<char> assigned;
    assigned = original;
    EXPECT_EQ(assigned.getCStr(), original.getCStr());
    EXPECT_EQ(countOf(original), 2);
}

TEST(StringRecord, ReleasingTheLastHolderFreesTheRecord)
{
    const unsigned long before = string_test::arraysFreeUnits();
    {
        cFxString<char> a("to be freed");
        cFxString<char> b(a);
        // releaseInstance leaves a empty while b keeps the record alive; free units stay below the
        // starting figure until b is destroyed at the end of the block.
        a.releaseInstance();
        EXPECT_EQ(a.length(), 0);
        EXPECT_STREQ(b.getCStr(), "to be freed");
        EXPECT_LT(string_test::arraysFreeUnits(), before);
    }
    EXPECT_EQ(string_test::arraysFreeUnits(), before);
}

TEST(StringRecord, SelfAssignmentKeepsTheText)
{
    cFxString<char> s("keep me");
    // Assignment to itself must not drop the count to zero and free the characters it is about to
    // keep, so the count stays at 1.
    s = s;
    EXPECT_STREQ(s.getCStr(), "keep me");
    EXPECT_EQ(countOf(s), 1);

    s = static_cast<const cFxBaseString<char>&>(s);
    EXPECT_STREQ(s.getCStr(), "keep me");
    EXPECT_EQ(countOf(s), 1);

    // Assigning from its own character pointer reads the source while the string still owns it.
    s = s.getCStr();
    EXPECT_STREQ(s.getCStr(), "keep me");
    // A tail of its own characters works as well.
    s = s.getCStr() + 5;
    EXPECT_STREQ(s.getCStr(), "me");
}

TEST(StringRecord, KindsNeverShareARecordWithAString)
{
    const cFxName<char> name("kinds-never-share");
    // Built from a cFxName, the string gets a new record; the name's count stays 1 and the texts
    // compare equal.
    const cFxString<char> fromName(name);
    EXPECT_NE(fromName.getCStr(), name.getCStr());
    EXPECT_TRUE(fromName == name);
    EXPECT_EQ(countOf(name), 1);
}

// --- Widths -----------------------------------------------------------------

TEST(StringWidth, EightToSixteenSignExtendsAndBackKeepsTheLowByte)
{
    const cFxString<char16_t> wide("\xE9z");
    ASSERT_EQ(wide.length(), 2);
    // The 0xE9 byte widens to 0xFFE9, its sign bit extended, rather than 0x00E9.
    EXPECT_EQ(wide[0], char16_t{0xFFE9});
    EXPECT_EQ(wide[1], u'z');

    const cFxString<char> back(wide);
    // Narrowing back keeps the low byte, so the round trip gives the original 0xE9.
    EXPECT_EQ(static_cast<unsigned char>(back[0]), 0xE9);
    EXPECT_STREQ(back.getCStr(), "\xE9z");

    const cFxString<char> euro(u"\u20AC");
    // Narrowing U+20AC keeps only its low byte, 0xAC.
    EXPECT_EQ(static_cast<unsigned char>(euro[0]), 0xAC);

    // The counted constructor widens the same way and also copies the NUL at index 1.
    const cFxString<char16_t> counted("\xE9\0a", 3);
    EXPECT_EQ(counted.length(), 3);
    EXPECT_EQ(counted[0], char16_t{0xFFE9});
}

// --- Number text ------------------------------------------------------------

TEST(StringNumbers, DecimalAndFloatText)
{
    struct sCase
    {
        cFxString<char> actual;
        const char* expected;
    };
    // Each case pairs a conversion's result with its expected text; INT64_MIN, INT64_MAX and
    // UINT64_MAX check both ends of the 64-bit ranges.
    const sCase cases[] = {
        {cFxString<char>::convertInt(0), "0"},
        {cFxString<char>::convertInt(-1), "-1"},
        {cFxString<char>::convertInt(INT64_MIN), "-9223372036854775808"},
        {cFxString<char>::convertInt(INT64_MAX), "9223372036854775807"},
        {cFxString<char>::convertUInt(UINT64_MAX), "18446744073709551615"},
        {cFxString<char>::convertFloat(0.5), "0.5"},
        {cFxString<char>::convertChar('A'), "A"},
    };
    for (const sCase& c : cases)
    {
        EXPECT_STREQ(c.actual.getCStr(), c.expected);
        // The length must match the expected text, so no stray NUL or padding may be counted.
        EXPECT_EQ(c.actual.length(), static_cast<int>(std::char_traits<char>::length(c.expected)));
    }
    const cFxString<char16_t> wide = cFxString<char16_t>::convertInt(INT64_MIN);
    EXPECT_TRUE(wide == u"-9223372036854775808");
}

// --- Formatting -------------------------------------------------------------

TEST(StringFormat, FormatsIntoARecordOfTheWidth)
{
    EXPECT_STREQ(cFxString<char>::format("%s-%d", "ab", 42).getCStr(), "ab-42");
    // The char16_t form takes a narrow format string and narrow arguments and returns wide text.
    EXPECT_TRUE(cFxString<char16_t>::format("%s=%d", "x", 7) == u"x=7");

    const cFxString<char> empty = cFxString<char>::format("%s", "");
    EXPECT_EQ(empty.length(), 0);

    // A char passed through %c widens with sign extension as in the constructors, giving 0xFFE9.
    const cFxString<char16_t> e9 = cFxString<char16_t>::format("%c", '\xE9');
    ASSERT_EQ(e9.length(), 1);
    EXPECT_EQ(e9[0], char16_t{0xFFE9});
}

TEST(StringFormat, ResultsAreBoundedByTheBuffer)
{
    const std::string exact(4095, 'x');
    // 4095 characters is the longest result that comes back whole.
    const cFxString<char> whole = cFxString<char>::format("%s", exact.c_str());
    EXPECT_EQ(whole.length(), 4095);
    EXPECT_TRUE(whole == exact.c_str());

    // Longer results are cut at 4095 characters instead of overrunning the
    // shared buffer.
    const std::string longer(5000, 'y');
    // With 5000 'y' and a '!', the result stops at 4095 characters, so index 4094 is still 'y' and
    // the '!' is lost.
    const cFxString<char16_t> cut = cFxString<char16_t>::format("%s!", longer.c_str());
    EXPECT_EQ(cut.length(), 4095);
    EXPECT_EQ(cut[4094], u'y');

    // A formatting error (a wide character the C locale cannot encode) gives
    // the empty string.
    const cFxString<char> failed = cFxString<char>::format("ab%lc", static_cast<wint_t>(0x20AC));
    EXPECT_EQ(failed.length(), 0);
}

TEST(StringFormat, ThreadSafeFormattingStillFormats)
{
    // setThreadSafety sets a static flag, so it stays on for any later test in the same process.
    cFxString<char>::setThreadSafety(true);
    EXPECT_STREQ(cFxString<char>::format("%d", 12).getCStr(), "12");
    EXPECT_TRUE(cFxString<char>::mIsThreadSafe);
}

// --- Exhausted compacting memory ----------------------------------------------

// More characters than the whole array region holds.
constexpr int kTooLong = 0x100000 + 1;
// Zero-initialised, so after the memset of kTooLong bytes its last byte stays NUL and the
// pointer-only constructor finds a length of kTooLong.
char gHugeText[kTooLong + 1];

TEST(StringDeathTest, ExhaustedCompactingMemoryStops)
{
    std::memset(gHugeText, 'h', kTooLong);
    // The size in the message is kTooLong plus the 16-byte record: 1048577 + 16 = 1048593. The
    // "survived" line is printed only if construction returned, and the exit check then fails.
    EXPECT_EXIT(
        {
            string_test::showStopText();
            cFxString<char> s(gHugeText, kTooLong);
            std::fprintf(stderr, "survived %d\n", s.length());
        },
        testing::ExitedWithCode(255),
        "STOP\\[ERROR: Compacting memory exhausted: cannot allocate 1048593 bytes for a string");
    // The wide string made from the same narrow text needs two bytes per character plus the
    // record, so only the start of the message is matched.
    EXPECT_EXIT(
        {
            string_test::showStopText();
            cFxString<char16_t> s(gHugeText);
            std::fprintf(stderr, "survived %d\n", s.length());
        },
        testing::ExitedWithCode(255), "STOP\\[ERROR: Compacting memory exhausted");
}

} // namespace
