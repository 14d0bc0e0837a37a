/*
 * Checks the C-locale text helpers against the C library run in the C locale. ScanFloat and
 * ScanInt must accept exactly the inputs sscanf accepts and produce the same value. The remaining
 * tests cover word scanning, five-decimal formatting, ASCII-only case-blind comparison and cutting
 * copies.
 */
#include "particles/format/c_locale_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// Inputs of every shape sscanf's "%f" meets; the tests run in the C locale,
// so sscanf itself gives the expected answer.
const char* const kFloatTexts[] = {
    "1.5",
    " -2.25e3",
    "+7",
    ".5",
    "5.",
    "1e",
    "1e+",
    "1e-x",
    "0x1.8p1",
    "0x",
    "0xg",
    "0x.",
    "0x.8",
    "0x1p",
    "-0x10",
    "0X1P1",
    "inf",
    "-Infinity",
    "infin",
    "infinit",
    "infinityx",
    "nan",
    "-nan",
    "nan(12)",
    "1,5",
    "abc",
    "",
    "--5",
    "+-5",
    "-+5",
    ".",
    "-.",
    "+.e1",
    "0.e1",
    "1e40",
    "-1e40",
    "1e-50",
    "-1e-50",
    "0x1p200",
    "0x1p-200",
    "4e-45",
    "3.4028235e38",
    "3.4028236e38",
    "1e999999999999",
    "0.0000001e-999999",
    "\t\n 2",
    "1.5.5",
    "00x1",
    "1234567890123456789012345678901234567890e-10",
    "0.000000000000000000000000000000000000000000001",
};

TEST(CLocaleText, FloatsReadAsSscanfReadsThem)
{
    for (const char* text : kFloatTexts)
    {
        // Both outputs start at -99, so a parse that fails must leave the target untouched, just
        // as sscanf does.
        float expected = -99.0f;
        const bool parses = std::sscanf(text, "%f", &expected) == 1;
        float got = -99.0f;
        EXPECT_EQ(ScanFloat(text, got), parses) << '"' << text << '"';
        // NaNs cannot compare equal, so only their NaN-ness and sign are checked.
        if (std::isnan(expected))
        {
            EXPECT_TRUE(std::isnan(got)) << text;
            EXPECT_EQ(std::signbit(got), std::signbit(expected)) << text;
        }
        else
        {
            // The check compares bytes rather than values, so -0.0 against 0.0, or a difference in
            // rounding, counts as a mismatch.
            EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
                << '"' << text << "\" gave " << got << ", not " << expected;
        }
    }
}

TEST(CLocaleText, IntsReadAsSscanfReadsThem)
{
    const char* const texts[] = {"12", "-3",    " +4",  "+-4", "- 4", "x",
                                 "",   "12abc", "0x10", "\t7", "-0",  "2147483647"};
    for (const char* text : texts)
    {
        int expected = -99;
        const bool parses = std::sscanf(text, "%d", &expected) == 1;
        int got = -99;
        EXPECT_EQ(ScanInt(text, got), parses) << '"' << text << '"';
        // On a failed parse both values stay at -99, so this also checks that ScanInt writes
        // nothing.
        EXPECT_EQ(got, expected) << '"' << text << '"';
    }
    // Beyond the range a value saturates.
    int big = 0;
    // Out-of-range text still parses and clamps to the int limits rather than wrapping.
    EXPECT_TRUE(ScanInt("99999999999", big));
    EXPECT_EQ(big, 2147483647);
    EXPECT_TRUE(ScanInt("-2147483649", big));
    EXPECT_EQ(big, -2147483647 - 1);
}

TEST(CLocaleText, WordsAndFixedDecimals)
{
    char word[6] = "xxxxx";
    // Text made only of white space fails and leaves the buffer untouched. A longer word is cut to
    // size - 1 characters and ended with a terminator.
    EXPECT_FALSE(ScanWord(" \t", word, sizeof word));
    EXPECT_STREQ(word, "xxxxx");
    EXPECT_TRUE(ScanWord("\tab\tc", word, sizeof word));
    EXPECT_STREQ(word, "ab");
    EXPECT_TRUE(ScanWord("abcdefgh", word, sizeof word));
    EXPECT_STREQ(word, "abcde");

    struct Case
    {
        float value;
        const char* text;
    };
    const Case cases[] = {{0.5f, "0.50000"},  {-0.0f, "-0.00000"},         {1.234565f, "1.23457"},
                          {1e-6f, "0.00000"}, {12345.678f, "12345.67773"}, {INFINITY, "inf"}};
    for (const Case& c : cases)
    {
        char text[64];
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.5f", static_cast<double>(c.value));
        // The result is compared with both the literal text and snprintf's "%.5f". 12345.678f
        // prints as 12345.67773 because that is the float's nearest stored value.
        EXPECT_EQ(FormatFixed5(c.value, text, sizeof text), std::strlen(c.text));
        EXPECT_STREQ(text, c.text);
        EXPECT_STREQ(text, expected);
    }
    char small[4];
    // "0.50000" needs eight bytes, so a four-byte buffer gives a length of 0 and an empty string
    // instead of a cut number.
    EXPECT_EQ(FormatFixed5(0.5f, small, sizeof small), 0u);
    EXPECT_STREQ(small, "");
}

TEST(CLocaleText, CaseBlindComparisonFoldsAsciiOnly)
{
    EXPECT_EQ(CompareNoCase("[NONE]", "[none]"), 0);
    // A null pointer compares equal to the empty string.
    EXPECT_EQ(CompareNoCase(nullptr, ""), 0);
    EXPECT_LT(CompareNoCase("a", "B"), 0);
    // Bytes above the ASCII range are compared as they are, without folding.
    EXPECT_NE(CompareNoCase("\xC4", "\xE4"), 0);
    char cut[4];
    CopyCut(cut, "abcdef", sizeof cut);
    EXPECT_STREQ(cut, "abc");
    // A null source leaves an empty string.
    CopyCut(cut, nullptr, sizeof cut);
    EXPECT_STREQ(cut, "");
}

} // namespace
