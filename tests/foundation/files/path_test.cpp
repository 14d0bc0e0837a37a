/*
 * Tests cFxPath, which parses "@mount:rest" text and normalises the rest: backslashes become '/',
 * "." and inner ".." are folded, a leading ".." is kept and a trailing '/' is dropped. Invalid
 * text sets the error code and leaves every name part empty, though asString still gives the text.
 * The tests also cover name parts, appending and equality.
 */
#include "foundation/files/path.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/debug/error.h"

namespace
{

std::string strInPath(const cFxString<char>& s)
{
    return std::string(s.getCStr(), std::size_t(s.length()));
}

struct sPathCase
{
    const char* text;
    bool valid;
    const char* normalised; // when valid
};

// By these cases, a one-character mount name, a leading '/' or an empty segment in the rest, and a
// ':' in the rest with a '/' after it each make a path invalid.
const sPathCase kPathCases[] = {
    {"@app:Scripts\\Entity\\a.lua", true, "@app:Scripts/Entity/a.lua"},
    {"@app:a/b/../../c", true, "@app:c"},
    {"@app:a/../../c", true, "@app:../c"},
    {"@app:../../c", true, "@app:../../c"},
    {"@app:a/b/../c", true, "@app:a/c"},
    {"@app:./a", true, "@app:a"},
    {"@app:a/..", true, "@app:"},
    {"@app:a/", true, "@app:a"},
    {"@app:", true, "@app:"},
    {"@app:x:y", true, "@app:x:y"},
    {"@os:\\\\server\\share", true, "@os:\\\\server/share"},
    {"@OS:\\\\server", false, nullptr}, // the network-name exception needs "@os:" exactly
    {"app:x", false, nullptr},
    {"", false, nullptr},
    {"@:x", false, nullptr},
    {"@a:x", false, nullptr},
    {"@app", false, nullptr},
    {"@app:/x", false, nullptr},
    {"@app:a//b", false, nullptr},
    {"@app:x:y/z", false, nullptr},
    {"@a/b:x", false, nullptr},
};

TEST(PathTest, ParsesAndNormalises)
{
    for (const sPathCase& c : kPathCases)
    {
        SCOPED_TRACE(c.text);
        // Reset per case so a code from an earlier case cannot count for this one.
        cFxError::mLastErrorCode = 0;
        cFxPath path(c.text);
        EXPECT_EQ(path.isValid(), c.valid);
        if (c.valid)
        {
            EXPECT_EQ(strInPath(path.asString()), c.normalised);
            EXPECT_EQ(cFxError::mLastErrorCode, 0);
        }
        else
        {
            EXPECT_EQ(cFxError::mLastErrorCode, int32_t(0xE0030006u));
            EXPECT_EQ(strInPath(path.getLogicalFileSystem()), "");
            EXPECT_EQ(strInPath(path.getName()), "");
            EXPECT_EQ(strInPath(path.getBase()), "");
            EXPECT_EQ(strInPath(path.getWithoutFileSystem()), "");
        }
    }
}

TEST(PathTest, InvalidPathKeepsTheTextLastGiven)
{
    EXPECT_EQ(strInPath(cFxPath().asString()), "");
    cFxPath path;
    // Text assigned to a path is kept as given, even though the path is invalid.
    path = cFxString<char>("@app:a//b");
    EXPECT_FALSE(path.isValid());
    EXPECT_EQ(strInPath(path.asString()), "@app:a//b");
}

TEST(PathTest, NamePartsOfAPath)
{
    // The name is the last segment. The base drops only its last extension ("a.b.c" gives "a.b")
    // and ignores dots in directories. The rest is everything after "@mount:".
    struct
    {
        const char* text;
        const char* mount;
        const char* name;
        const char* base;
        const char* rest;
    } cases[] = {
        {"@app:dir/file.ext", "app", "file.ext", "file", "dir/file.ext"},
        {"@app:file", "app", "file", "file", "file"},
        {"@app:dir.d/file", "app", "file", "file", "dir.d/file"},
        {"@nand:a.b.c", "nand", "a.b.c", "a.b", "a.b.c"},
        {"@os:\\\\server", "os", "server", "server", "\\\\server"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        cFxPath path(c.text);
        ASSERT_TRUE(path.isValid());
        EXPECT_EQ(strInPath(path.getLogicalFileSystem()), c.mount);
        EXPECT_EQ(strInPath(path.getName()), c.name);
        EXPECT_EQ(strInPath(path.getBase()), c.base);
        EXPECT_EQ(strInPath(path.getWithoutFileSystem()), c.rest);
    }
}

TEST(PathTest, Appending)
{
    EXPECT_EQ(strInPath((cFxPath("@app:dir") + "x").asString()), "@app:dir/x");
    // A leading '/' on the appended part adds no empty segment, and ".." in it is folded against
    // the path: "a/b" + "../c" gives "a/c".
    EXPECT_EQ(strInPath((cFxPath("@app:") + "/x").asString()), "@app:x");
    EXPECT_EQ(strInPath((cFxPath("@app:a/b") + "../c").asString()), "@app:a/c");
    EXPECT_EQ(strInPath((cFxPath("@app:dir") + "").asString()), "@app:dir");
    cFxPath invalid("@app:a//b");
    // Appending to an invalid path keeps it invalid, with its text unchanged.
    cFxPath joined = invalid + "x";
    EXPECT_FALSE(joined.isValid());
    EXPECT_EQ(strInPath(joined.asString()), "@app:a//b");
}

TEST(PathTest, Equality)
{
    // Comparison is on normalised text and is case-sensitive. Two invalid paths with the same text
    // are not equal, and neither is an invalid path against a valid one.
    EXPECT_TRUE(cFxPath("@app:a/b") == cFxPath("@app:a\\b"));
    EXPECT_FALSE(cFxPath("@app:a/b") == cFxPath("@app:A/b"));
    EXPECT_FALSE(cFxPath("@app:a//b") == cFxPath("@app:a//b"));
    EXPECT_FALSE(cFxPath("@app:x") == cFxPath("app:x"));
    cFxPath copy = cFxPath("@app:x");
    EXPECT_TRUE(copy == cFxPath("@app:x"));
}

} // namespace
