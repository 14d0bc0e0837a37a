/*
 * Checks the text form of shader parameter sets. CreateParamsFromToken reads a writable string of
 * space-separated tokens: a parameter count, then a name, value count and values for each
 * parameter; then a texture count, then a name and a quoted file name for each texture. Textures
 * are fetched from the particle interface while reading. WriteParamsToToken writes the enabled
 * entries back in the same form. stringParse is the tokenizer beneath the reader; it keeps its
 * position between calls until it is given a new text.
 */
#include "particles/render/shader_params.h"
#include "tests/particles/particle_test_interface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

class ShaderParams : public ::testing::Test
{
protected:
    // Reads a copy of text (the reader cuts it up).
    CShaderParams* read(const std::string& text)
    {
        std::vector<char> copy(text.begin(), text.end());
        copy.push_back('\0');
        mSets.emplace_back(CreateParamsFromToken(copy.data()));
        return mSets.back().get();
    }

    // The 4096-byte buffer holds every set used here; a false return fails the check and the text
    // is still returned.
    std::string write(const CShaderParams* params)
    {
        char out[4096];
        EXPECT_TRUE(WriteParamsToToken(params, out, sizeof out));
        return out;
    }

    CTestParticleInterface mPI;
    struct SDelete
    {
        void operator()(CShaderParams* p) const { delete p; }
    };
    // Every set read is freed at the end of the test by the deleter, which calls plain delete.
    std::vector<std::unique_ptr<CShaderParams, SDelete>> mSets;
};

// A fresh set has each id at −1 and mbNeedsIds set until it is looked up. Values are written with
// five decimals, and "0 " closes the line as the texture count.
TEST_F(ShaderParams, ASetIsWrittenAsOneLineOfTokens)
{
    CShaderParams* params = read("1 tint 3 1 0.5 0.25 0 ");
    ASSERT_NE(params, nullptr);
    EXPECT_TRUE(params->mbNeedsIds);
    ASSERT_EQ(params->mNumParams, 1);
    EXPECT_STREQ(params->mpParams[0].mName, "tint");
    EXPECT_EQ(params->mpParams[0].mNumValues, 3);
    EXPECT_EQ(params->mpParams[0].mValues[1], 0.5f);
    EXPECT_EQ(params->mpParams[0].mId, -1);
    EXPECT_TRUE(params->mpParams[0].mbEnabled);
    EXPECT_EQ(params->mNumTextures, 0);
    EXPECT_EQ(write(params), "1 tint 3 1.00000 0.50000 0.25000 0 ");
}

// The written counts cover only the enabled entries, so reading the text back gives one parameter
// and one texture.
TEST_F(ShaderParams, DisabledEntriesAreNeitherWrittenNorCounted)
{
    CShaderParams* params = read("2 a 1 1 b 1 2 2 ta \"x.tga\" tb \"y.tga\" ");
    ASSERT_NE(params, nullptr);
    params->mpParams[0].mbEnabled = false;
    params->mpTextures[1].mbEnabled = false;
    const std::string text = write(params);
    EXPECT_EQ(text, "1 b 1 2.00000 1 ta \"x.tga\" ");
    CShaderParams* again = read(text);
    ASSERT_EQ(again->mNumParams, 1);
    EXPECT_STREQ(again->mpParams[0].mName, "b");
    EXPECT_EQ(again->mNumTextures, 1);
}

// An empty quoted file name requests no texture; only "my tex" reaches GetTexture. The writer puts
// the quotes back.
TEST_F(ShaderParams, TextureNamesLoseTheirQuotes)
{
    CShaderParams* params = read("0 2 empty \"\" spaced \"my tex\" ");
    ASSERT_NE(params, nullptr);
    ASSERT_EQ(params->mNumTextures, 2);
    EXPECT_STREQ(params->mpTextures[0].mName, "empty");
    EXPECT_STREQ(params->mpTextures[0].mTextureName, "");
    EXPECT_EQ(params->mpTextures[0].mpTexture, nullptr);
    EXPECT_STREQ(params->mpTextures[1].mTextureName, "my tex");
    ASSERT_NE(params->mpTextures[1].mpTexture, nullptr);
    EXPECT_EQ(static_cast<CTestTexture*>(params->mpTextures[1].mpTexture)->mName, "my tex");
    EXPECT_EQ(mPI.mCalls, std::vector<std::string>{"GetTexture my tex"});
    EXPECT_EQ(write(params), "0 2 empty \"\" spaced \"my tex\" ");

    // A texture the platform cannot give leaves the entry without one.
    mPI.mMissingTextures = {"gone.tga"};
    CShaderParams* missing = read("0 1 t \"gone.tga\" ");
    EXPECT_STREQ(missing->mpTextures[0].mTextureName, "gone.tga");
    EXPECT_EQ(missing->mpTextures[0].mpTexture, nullptr);
}

// With no entries the arrays stay null, yet the set still reports that it needs ids.
TEST_F(ShaderParams, TwoZerosReadAsAnEmptySetThatNeedsItsIds)
{
    CShaderParams* params = read("0 0");
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(params->mNumParams, 0);
    EXPECT_EQ(params->mNumTextures, 0);
    EXPECT_EQ(params->mpParams, nullptr);
    EXPECT_EQ(params->mpTextures, nullptr);
    EXPECT_TRUE(params->mbNeedsIds);
    EXPECT_EQ(write(params), "0 0 ");
}

// Counts the text cannot hold are bounded by its tokens: no entry is made for
// a token that is not there, and nothing reads past the text.
TEST_F(ShaderParams, CountsAreBoundedAndMissingTokensReadEmpty)
{
    struct Case
    {
        const char* text;
        const char* written;
    };
    // Value counts are capped at 4, and the surplus values 5 and 6 are skipped rather than read as
    // the next count. Negative counts read as 0. A count of 1000000000 makes only the one entry
    // its tokens hold. A count that is not a number reads as 0. An unquoted file name y is
    // accepted and written with quotes.
    const Case cases[] = {
        {"1 tint 6 1 2 3 4 5 6 0 ", "1 tint 4 1.00000 2.00000 3.00000 4.00000 0 "},
        {"2 tint 6 1 2 3 4 5 6 next 1 7 0 ", "2 tint 4 1.00000 2.00000 3.00000 4.00000 next 1 7.00000 0 "},
        {"-3 -1 ", "0 0 "},
        {"1 a -2 0 ", "1 a 0 0 "},
        {"1000000000 a 1 ", "1 a 0 0 "},
        {"1 a 2 1.5", "1 a 1 1.50000 0 "},
        {"1 a", "1 a 0 0 "},
        // A quoted last token keeps its quotes, which the name then holds.
        {"0 3 t \"x\"", "0 1 t \"\"x\"\" "},
        {"", "0 0 "},
        {"x 1 t y", "0 1 t \"y\" "},
    };
    for (const Case& c : cases)
    {
        CShaderParams* params = read(c.text);
        ASSERT_NE(params, nullptr) << c.text;
        EXPECT_EQ(write(params), c.written) << c.text;
    }
}

// Parameter names, texture names and texture file names are each cut to 199 of their 300
// characters.
TEST_F(ShaderParams, NamesAreCutTo199Characters)
{
    const std::string name(300, 'p');
    CShaderParams* params = read("1 " + name + " 1 2 1 " + name + " \"" + name + "\" ");
    ASSERT_NE(params, nullptr);
    EXPECT_EQ(std::strlen(params->mpParams[0].mName), 199u);
    EXPECT_EQ(std::strlen(params->mpTextures[0].mName), 199u);
    EXPECT_EQ(std::strlen(params->mpTextures[0].mTextureName), 199u);
    const std::string cut = name.substr(0, 199);
    EXPECT_EQ(write(params), "1 " + cut + " 1 2.00000 1 " + cut + " \"" + cut + "\" ");
}

TEST_F(ShaderParams, ValuesAreWrittenWithFiveDecimalsInTheCLocale)
{
    // 1e-7 rounds to 0.00000, 3.4e38 is written with every integer digit of its float value, and
    // 0x10 reads as 16.
    CShaderParams* params = read("1 v 4 -1234.5 1e-7 3.4e38 0x10 0 ");
    EXPECT_EQ(write(params),
              "1 v 4 -1234.50000 0.00000 339999995214436424907732413799364296704.00000 16.00000 0 ");
}

// The writer never writes past the capacity it is given: a text that does not
// fit leaves the output empty and answers false.
TEST_F(ShaderParams, TheWriterKeepsToItsCapacity)
{
    CShaderParams* params = read("1 tint 3 1 0.5 0.25 1 t \"x\" ");
    const std::string full = write(params);
    // The text plus its terminator needs a capacity above its length. Capacity 0 writes nothing at
    // all, and the '#' guard bytes show that nothing is written past the capacity.
    for (std::size_t capacity = 0; capacity <= full.size() + 2; ++capacity)
    {
        std::vector<char> out(capacity + 8, '#');
        const bool fits = WriteParamsToToken(params, out.data(), capacity);
        EXPECT_EQ(fits, capacity > full.size()) << capacity;
        if (capacity > 0)
        {
            EXPECT_STREQ(out.data(), fits ? full.c_str() : "") << capacity;
        }
        EXPECT_EQ(std::string(out.data() + capacity, 8), "########") << capacity;
    }
    EXPECT_FALSE(WriteParamsToToken(nullptr, nullptr, 0));
}

TEST_F(ShaderParams, OutOfMemoryGivesNoSet)
{
    // A full reading of this text takes 3 allocations from the main heap. Each smaller allowance
    // below must fail with no block left outstanding.
    int allocations = 0;
    {
        char text[] = "2 a 1 1 b 1 2 1 t \"x\" ";
        CShaderParams* params = CreateParamsFromToken(text);
        ASSERT_NE(params, nullptr);
        delete params;
        allocations = mPI.mMain.miGranted;
    }
    ASSERT_EQ(allocations, 3);
    for (int granted = 0; granted < allocations; ++granted)
    {
        mPI.mMain.mAllowance = granted;
        char text[] = "2 a 1 1 b 1 2 1 t \"x\" ";
        EXPECT_EQ(CreateParamsFromToken(text), nullptr) << granted;
        EXPECT_EQ(mPI.mMain.Outstanding(), 0u) << granted;
    }
}

// Runs of delimiters are skipped. Quotes are stripped only when the closing quote is followed by a
// delimiter. Once the text is used up, further calls keep returning null.
TEST(StringParse, TokensHonourQuotes)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"  a  b ", {"a", "b"}},
        {"a \"b c\" d", {"a", "b c", "d"}},
        // Ended by the end of the text a token keeps its quotes.
        {"a \"b c\"", {"a", "\"b c\""}},
        // A quote that does not open the token costs its first character.
        {"ab\"c d\"e f", {"b\"c d\"", "f"}},
        {"\"\" x", {"", "x"}},
        {"\"open to the end", {"\"open to the end"}},
        {"a/b c", {"a/b", "c"}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases)
    {
        // The copy includes the terminator, since stringParse writes into the text it scans.
        std::vector<char> text(c.text, c.text + std::strlen(c.text) + 1);
        std::vector<std::string> tokens;
        for (char* t = stringParse(text.data(), " "); t != nullptr; t = stringParse(nullptr, " "))
        {
            tokens.emplace_back(t);
        }
        EXPECT_EQ(tokens, c.tokens) << c.text;
        EXPECT_EQ(stringParse(nullptr, " "), nullptr) << c.text;
    }
}

TEST(StringParse, ANewTextRestartsTheScan)
{
    char first[] = "a b c";
    char second[] = "x y";
    EXPECT_STREQ(stringParse(first, " "), "a");
    // Passing a new text drops the rest of the first one; "b c" are never returned.
    EXPECT_STREQ(stringParse(second, " "), "x");
    EXPECT_STREQ(stringParse(nullptr, " "), "y");
    EXPECT_EQ(stringParse(nullptr, " "), nullptr);
}

} // namespace
