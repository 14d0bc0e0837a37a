/*
 * Table-driven checks of the string functions. They cover search, substring, replacement, case
 * change, prefix and suffix tests, comparison and joining, then integer and float parsing with
 * counts of consumed units, hexadecimal conversion, bounded formatting and the growth of extending
 * strings. Each edit case pairs a label and a lambda whose result is rendered as a std::string
 * with the expected text, so results of any type compare in one loop. Parsing cases run through
 * both the string members and the free functions on raw characters, which must agree.
 */
#include "foundation/text/string_functions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/text/extending_string.h"
#include "foundation/text/string.h"
#include "tests/foundation/string_test_support.h"

namespace
{

using tCharString = cFxString<char>;
using tWideString = cFxString<char16_t>;

// Built from the length rather than the terminator, so embedded NULs survive into the comparison.
std::string text(const cFxBaseString<char>& s)
{
    return std::string(s.getCStr(), s.length());
}

// --- Search, substring, replacement and order -----------------------------------

struct sEditCase
{
    const char* what;
    // Numbers and booleans are rendered with std::to_string, so booleans read as "1" or "0" and a
    // missing match as "-1".
    std::function<std::string()> run;
    std::string expected;
};

TEST(StringFunctions, SearchAndEditCases)
{
    const tCharString aXbX("aXbX");
    const tCharString abcd("abcd");
    // find returns -1 when nothing matches or the start is past the text, and a start beyond the
    // given length reads no characters, which is why a null pointer is passed. A reverse start of
    // -1 and a substring end of -1 both mean the end. replace's last argument is how many to
    // replace, -1 meaning all. A start of 2 returns only the text from index 2 on, and an empty
    // what leaves the text unchanged.
    const sEditCase cases[] = {
        {"find X from 0", [&] { return std::to_string(aXbX.find('X', 0)); }, "1"},
        {"find X from 2", [&] { return std::to_string(aXbX.find('X', 2)); }, "3"},
        {"find X from 4", [&] { return std::to_string(aXbX.find('X', 4)); }, "-1"},
        {"find text bX", [&] { return std::to_string(aXbX.find("bX", 0)); }, "2"},
        {"find string Xb", [&] { return std::to_string(aXbX.find(tCharString("Xb"), 0)); }, "1"},
        {"find beyond the length reads nothing",
         [] { return std::to_string(FxStringFind<char>(nullptr, 'X', 3, 2)); }, "-1"},
        {"reverse X from -1", [&] { return std::to_string(FxStringReverseFind(aXbX.getCStr(), 'X', -1, 4)); },
         "3"},
        {"reverse X from 2", [&] { return std::to_string(FxStringReverseFind(aXbX.getCStr(), 'X', 2, 4)); },
         "1"},
        {"reverse ab in abab from 2", [] { return std::to_string(FxStringReverseFind("abab", "ab", 2, -1)); },
         "0"},
        {"reverse empty text", [] { return std::to_string(FxStringReverseFind("abab", "", -1, -1)); }, "-1"},
        {"substring 1..3", [&] { return text(abcd.substring(1, 3)); }, "bc"},
        {"substring 2..end", [&] { return text(abcd.substring(2, -1)); }, "cd"},
        {"substring 2..2", [&] { return text(abcd.substring(2, 2)); }, ""},
        {"C-string substring", [] { return text(FxStringSubstring("abcd", 1, -1)); }, "bcd"},
        {"replace all", [&] { return text(aXbX.replace("X", "YY", 0, -1)); }, "aYYbYY"},
        {"replace once", [&] { return text(aXbX.replace("X", "YY", 0, 1)); }, "aYYbX"},
        {"replace from 2", [&] { return text(aXbX.replace("X", "YY", 2, -1)); }, "bYY"},
        {"replace at index 0 goes on", [] { return text(tCharString("XaX").replace(tCharString("X"), tCharString("-"), 0, -1)); }, "-a-"},
        {"replace empty what", [&] { return text(aXbX.replace("", "Z", 0, -1)); }, "aXbX"},
        {"replace inside a NUL with empty what", [] { return text(tCharString("a\0b", 3).replace("", "Z", 0, -1)); },
         std::string("a\0b", 3)},
        {"toUpper changes ASCII letters only", [] { return text(tCharString("a1\xE9").toUpper()); }, "A1\xE9"},
        {"toLower", [] { return text(tCharString("AbC").toLower()); }, "abc"},
        {"startsWith", [&] { return std::to_string(aXbX.startsWith("aX")); }, "1"},
        {"endsWith empty", [&] { return std::to_string(aXbX.endsWith("")); }, "1"},
        {"endsWith longer text", [&] { return std::to_string(aXbX.endsWith("aaXbX")); }, "0"},
        {"endsWith", [&] { return std::to_string(aXbX.endsWith("bX")); }, "1"},
        {"ab before abc",
         [] { return std::to_string(FxStringCompare("ab", "abc", true, false, false, -1, -1)); }, "1"},
        {"ab equals abc over 2",
         [] { return std::to_string(FxStringCompare("ab", "abc", false, false, true, 2, 2)); }, "1"},
        {"8-bit 0xE9 sorts before a",
         [] { return std::to_string(FxStringCompare("\xE9", "a", true, false, false, -1, -1)); }, "1"},
        {"16-bit 0xE9 sorts after a",
         [] { return std::to_string(FxStringCompare(u"\u00E9", u"a", false, true, false, -1, -1)); }, "1"},
        {"join", [] { return text(tCharString("ab") + "cd"); }, "abcd"},
        {"join C string first", [] { return text("ab" + tCharString("cd")); }, "abcd"},
        {"join keeps NULs", [] { return text(tCharString("a\0", 2) + tCharString("b")); }, std::string("a\0b", 3)},
        {"equal to a C string", [] { return std::to_string(tCharString("ab") == "ab"); }, "1"},
        {"empty equals null", [] { return std::to_string(tCharString() == static_cast<const char*>(nullptr)); }, "1"},
        {"different lengths differ", [] { return std::to_string(tCharString("ab") != tCharString("abc")); }, "1"},
    };
    for (const sEditCase& c : cases)
    {
        // The label names the failing case.
        EXPECT_EQ(c.run(), c.expected) << c.what;
    }
}

TEST(StringFunctions, JoiningAMutableStringMakesANewRecord)
{
    cFxMutableString<char> m("ab");
    const char* before = m.getCStr();
    // += builds a new record rather than growing the old one in place, so the character pointer
    // changes.
    m += "cd";
    EXPECT_STREQ(m.getCStr(), "abcd");
    EXPECT_NE(m.getCStr(), before);
    m += tCharString("ef");
    EXPECT_STREQ(m.getCStr(), "abcdef");
}

// --- Parsing ----------------------------------------------------------------

TEST(StringFunctions, ParsingCases)
{
    struct sCase
    {
        const char16_t* text;
        int radix;
        bool isSigned;
        long long value;
        int count;
    };
    // A radix of -1 picks the base from the prefix: 0x or 0X gives 16, 0b gives 2, a leading 0
    // gives 8 (so "017" is 15) and anything else gives 10. The count covers prefix and digits but
    // not a minus sign, so "-42" gives 2, "-0x1F" gives 4 and a lone "-" gives 0. Reading stops at
    // the first unfit character, so "12ab" gives 12 after 2 units. The largest 64-bit unsigned
    // value becomes -1 on the cast.
    const sCase cases[] = {
        {u"0x1F", -1, false, 31, 4},
        {u"0X1f", -1, false, 31, 4},
        {u"0b101", -1, false, 5, 5},
        {u"017", -1, false, 15, 3},
        {u"0", -1, false, 0, 1},
        {u"12ab", -1, false, 12, 2},
        {u"z", -1, false, 0, 0},
        {u"", -1, false, 0, 0},
        {u"z", 36, false, 35, 1},
        {u"ff", 16, false, 255, 2},
        {u"-42", -1, true, -42, 2},
        {u"-", -1, true, 0, 0},
        {u"-0x1F", -1, true, -31, 4},
        {u"77", 10, true, 77, 2},
        {u"18446744073709551615", 10, false, -1, 20},
    };
    for (const sCase& c : cases)
    {
        const tWideString s(c.text);
        // -99 shows whether the parser wrote the count.
        int count = -99;
        const long long value =
            c.isSigned ? s.parseInt(&count, c.radix) : static_cast<long long>(s.parseUInt(&count, c.radix));
        EXPECT_EQ(value, c.value) << cFxString<char>(s).getCStr();
        EXPECT_EQ(count, c.count) << cFxString<char>(s).getCStr();

        // The same read from characters that are no string.
        const int length = FxStringLength(c.text);
        int rawCount = -99;
        const long long raw =
            c.isSigned ? FxStringParseInt(c.text, length, &rawCount, c.radix)
                       : static_cast<long long>(FxStringParseUInt(c.text, length, &rawCount, c.radix));
        EXPECT_EQ(raw, c.value) << cFxString<char>(s).getCStr();
        EXPECT_EQ(rawCount, c.count) << cFxString<char>(s).getCStr();
    }
    // A null count pointer is accepted.
    EXPECT_EQ(tWideString(u"5").parseUInt(nullptr, -1), 5u);
    // Only the given characters are read.
    EXPECT_EQ(FxStringParseInt(u"-1234", 3, nullptr, -1), -12);
    EXPECT_EQ(FxStringParseUInt(u"0x1F", 3, nullptr, -1), 1u);
}

TEST(StringFunctions, ParseFloatCountsConsumedUnits)
{
    int count = 0;
    EXPECT_DOUBLE_EQ(tWideString(u"  -1.5e2xyz").parseFloat(&count), -150.0);
    // The count of 8 covers the two leading spaces and the six characters of "-1.5e2"; "xyz" is
    // not read. With nothing to parse, both the result and the count are 0.
    EXPECT_EQ(count, 8);
    EXPECT_DOUBLE_EQ(tWideString(u"abc").parseFloat(&count), 0.0);
    EXPECT_EQ(count, 0);
}

// --- Hexadecimal ------------------------------------------------------------

TEST(StringFunctions, HexConversion)
{
    // Two upper-case digits per byte, zero-padded.
    EXPECT_TRUE(cFxHexConverter::byteToHex(0x3C) == u"3C");
    EXPECT_TRUE(cFxHexConverter::byteToHex(0) == u"00");
    EXPECT_TRUE(cFxHexConverter::byteToHex(255) == u"FF");
    // Digits are most significant first whatever the host's byte order.
    EXPECT_EQ(cFxHexConverter::hexToFloat32(tWideString(u"3F800000")), 1.0f);
    // Lower-case digits are accepted too.
    EXPECT_EQ(cFxHexConverter::hexToFloat32(tWideString(u"c0490fdb")), -3.14159274f);
    EXPECT_EQ(cFxHexConverter::hexToFloat64(tWideString(u"3ff0000000000000")), 1.0);
    EXPECT_EQ(cFxHexConverter::hexToFloat64(tWideString(u"C000000000000000")), -2.0);
    // A short text reads as if padded with zero digits, never past its record.
    EXPECT_EQ(cFxHexConverter::hexToFloat32(tWideString(u"3F8")), 1.0f);
}

// --- Bounded formatting -----------------------------------------------------

TEST(StringFunctions, SprintfWrapperCutsToTheBuffer)
{
    char buffer[4] = {'x', 'x', 'x', 'x'};
    // The return is the full formatted length of 10, while the buffer keeps only sizeof buffer - 1
    // = 3 characters and a terminator.
    EXPECT_EQ(FxSprintfWrapper(buffer, sizeof buffer, "%s", "0123456789"), 10);
    EXPECT_STREQ(buffer, "012");
}

// --- Extending strings ------------------------------------------------------

TEST(StringFunctions, ExtendingStringDoublesTheNeededLength)
{
    tFxExtendingString<char16_t> s;
    EXPECT_EQ(s.capacity(), 16);
    std::u16string expected;
    for (int i = 0; i < 16; ++i)
    {
        const char16_t c = static_cast<char16_t>(u'a' + i);
        s += c;
        expected += c;
    }
    EXPECT_EQ(s.capacity(), 16);
    EXPECT_EQ(s.length(), 16);
    s += u'!';
    expected += u'!';
    // The 17th character overflows 16, and the new capacity is twice the needed length: 2 * 17 =
    // 34.
    EXPECT_EQ(s.capacity(), 34);
    EXPECT_EQ(s.length(), 17);
    EXPECT_TRUE(s.getString() == expected.c_str());
    EXPECT_EQ(s.getString().length(), 17);

    s.append(u"0123456789012345678901234567890123456789", 40);
    // Appending 40 characters needs 57, which exceeds 34, so the capacity becomes 2 * 57 = 114.
    EXPECT_EQ(s.capacity(), 114);
    EXPECT_EQ(s.getString().length(), 57);

    tFxExtendingString<char> empty;
    // An empty extending string still yields a string of length 0.
    EXPECT_EQ(empty.getString().length(), 0);
}

} // namespace
