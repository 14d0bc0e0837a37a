/*
 * Checks the token table and the text-line reader, then how the token archive reads and writes
 * each value kind through the DefinitionFiles fixture. Reading covers integers, strings, both
 * radius forms, both number forms, over-long fields and lines without a value. The last test
 * writes tokens into a storing archive and compares the exact text, including line ends.
 */
#include "particles/descriptors/control/shape_descriptor.h"
#include "particles/descriptors/geometry/mesh_descriptor.h"
#include "particles/descriptors/sprite_descriptor.h"
#include "particles/format/archive_tokens.h"
#include "particles/format/text_line.h"
#include "particles/format/token_archive.h"
#include "tests/particles/format/definition_file_fixture.h"
#include "tools/particles/particle_file_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using TokenArchive = DefinitionFiles;

TEST(ArchiveTokens, NamesKindsAndLookUp)
{
    EXPECT_STREQ(GetTokenName(eTokSeparator), std::string(65, '*').c_str());
    EXPECT_STREQ(GetTokenName(eTokRenderInReflection), "RenderInReflection");
    EXPECT_STREQ(GetTokenName(static_cast<EArchiveToken>(200)), "***Unknown_Token***");
    // FindToken matches the whole token exactly and with case. Both a different case and a
    // trailing space give eTokNone.
    EXPECT_EQ(FindToken("Lighting_update_after_'x'_millisecs:"), eTokLighting_update_after_x_millisecs);
    EXPECT_EQ(FindToken("file_version"), eTokNone);
    EXPECT_EQ(FindToken("Radius "), eTokNone);
    EXPECT_EQ(GetTokenKind(eTokGravity), eKindInt);
    EXPECT_EQ(GetTokenKind(eTokGravityScalar), eKindFloat);
    EXPECT_EQ(GetTokenKind(eTokRadius), eKindRadius);
    // Every token id is counted by its kind. Seven counters cover the kinds, and the counts add up
    // to 200.
    int counts[7] = {};
    for (int id = 0; id < eTokCount; ++id)
    {
        ++counts[GetTokenKind(static_cast<EArchiveToken>(id))];
    }
    EXPECT_EQ(counts[eKindNone], 3);
    EXPECT_EQ(counts[eKindInt], 77);
    EXPECT_EQ(counts[eKindFloat], 35);
    EXPECT_EQ(counts[eKindString], 7);
    EXPECT_EQ(counts[eKindReference], 18);
    EXPECT_EQ(counts[eKindNumber], 59);
    EXPECT_EQ(counts[eKindRadius], 1);
}

TEST(TextLine, SkipsWhiteSpaceAndEmptyLinesAndCutsLongLines)
{
    const std::string text = "  A B\r\n\r\nC";
    std::size_t pos = 0;
    auto next = [&]() { return pos < text.size() ? static_cast<unsigned char>(text[pos++]) : -1; };
    char line[8];
    // Leading white space and the empty line between CR LF pairs are skipped. The last line needs
    // no line end.
    ASSERT_TRUE(ReadTextLine(next, line, sizeof line));
    EXPECT_STREQ(line, "A B");
    ASSERT_TRUE(ReadTextLine(next, line, sizeof line));
    EXPECT_STREQ(line, "C");
    EXPECT_FALSE(ReadTextLine(next, line, sizeof line));

    const std::string longText = "0123456789abc\nnext";
    std::size_t at = 0;
    auto nextLong = [&]() { return at < longText.size() ? static_cast<unsigned char>(longText[at++]) : -1; };
    char small[5] = {'x', 'x', 'x', 'x', 'x'};
    // With room for 4, a line keeps three characters and its end, and the byte past the given size
    // is untouched. The rest of the long line is dropped, so the next read starts at "next".
    ASSERT_TRUE(ReadTextLine(nextLong, small, 4));
    EXPECT_STREQ(small, "012");
    EXPECT_EQ(small[4], 'x');
    ASSERT_TRUE(ReadTextLine(nextLong, small, 4));
    EXPECT_STREQ(small, "nex");
}

TEST_F(TokenArchive, IntegersReadAsPercentI)
{
    const std::string text = "ParticleSystemEd_File_(C)2004_Zorv_Ltd\r\nFile_Version 2.0\r\n"
                             "Num_Particle_Descriptors 2\r\n"
                             "Particle_Descriptor_Type 010\r\nParticle_Descriptor_Name Trail\r\n" +
                             std::string(65, '*') +
                             "\r\nParticle_Descriptor_Type 0x0B\r\nParticle_Descriptor_Name Mesh\r\n" +
                             std::string(65, '*') + "\r\n";
    ASSERT_TRUE(Load("ids.par", text));
    // Type fields are read as %i reads them: "010" is octal 8 and "0x0B" is hex 11.
    EXPECT_EQ(PARTICLE_SET.GetPD("ids", "Trail")->GetID(), 8);
    EXPECT_EQ(PARTICLE_SET.GetPD("ids", "Mesh")->GetID(), 11);
}

TEST_F(TokenArchive, StringsKeepTheirInnerSpaces)
{
    ASSERT_TRUE(Load("tex.par", {{1, "One", {"Texture big spark"}}, {1, "Two", {"Texture  lead"}}}));
    auto* one = Get<CPDSimpleSprite>("tex", "One");
    auto* two = Get<CPDSimpleSprite>("tex", "Two");
    ASSERT_NE(one->mpTexture, nullptr);
    EXPECT_STREQ(one->mpTexture->mName, "big spark");
    // Only the single space after the token is taken off. Inner and further leading spaces stay in
    // the texture name.
    EXPECT_STREQ(two->mpTexture->mName, " lead");
}

TEST_F(TokenArchive, AFirstFormRadiusBindsBothRadiiToOneFunction)
{
    ASSERT_TRUE(Load("radius.par", {{10, "Curve", {}}, {1, "Spark", {"Radius 0.75 Curve"}}}));
    auto* spark = Get<CPDSimpleSprite>("radius", "Spark");
    CParticleDescriptor* curve = PARTICLE_SET.GetPD("radius", "Curve");
    EXPECT_EQ(spark->RadiusX.mValue, 0.75f);
    EXPECT_EQ(spark->RadiusY.mValue, 0.75f);
    EXPECT_EQ(spark->RadiusX.mpFunction, curve);
    EXPECT_EQ(spark->RadiusY.mpFunction, curve);
    // The single-value radius form sets both axes to 0.75, gives both the same function and marks
    // the radius as uniform.
    EXPECT_TRUE(spark->mbUniformRadius);
}

TEST_F(TokenArchive, NumbersInBothForms)
{
    ASSERT_TRUE(Load("numbers.par", {{1, "Spark",
                                      {"Rotation NUMBER_VERSION_2", "****1: 3 NONE", "****2: 0 100 0 1 0 0",
                                       "TexUGenMin NUMBER_VERSION_2", "****1: 2.5 NONE", "****2: 2 50 1 3.5 4 5",
                                       // The first form keeps the modifier fields of the last second form.
                                       "Length 7", "TexVGenMin -1.5 NONE"}}}));
    auto* spark = Get<CPDSimpleSprite>("numbers", "Spark");
    const CNumber& r = spark->Rotation;
    // The line "****1" gives the value and the function. The line "****2" gives input, period,
    // random phase, spare float, channel and spare int, in that order.
    EXPECT_EQ(r.mValue, 3.0f);
    EXPECT_EQ(r.mpFunction, nullptr);
    EXPECT_EQ(r.miInput, 0);
    EXPECT_EQ(r.mPeriod, 100.0f);
    EXPECT_EQ(r.mbRandomPhase, 0);
    EXPECT_EQ(r.mSpareFloat, 1.0f);
    EXPECT_EQ(r.miChannel, 0);
    EXPECT_EQ(r.miSpareInt, 0);
    for (const CNumber* n : {&spark->TexUGenMin, &spark->Length})
    {
        EXPECT_EQ(n->miInput, 2);
        EXPECT_EQ(n->mPeriod, 50.0f);
        EXPECT_EQ(n->mbRandomPhase, 1);
        EXPECT_EQ(n->mSpareFloat, 3.5f);
        EXPECT_EQ(n->miChannel, 4);
        EXPECT_EQ(n->miSpareInt, 5);
    }
    EXPECT_EQ(spark->Length.mValue, 7.0f);
    EXPECT_EQ(spark->Length.mpFunction, nullptr);
    EXPECT_EQ(spark->TexVGenMin.mValue, -1.5f);
}

TEST_F(TokenArchive, ModifierFieldsOfAnyLengthAreRead)
{
    const std::string digits(500, '5');
    ASSERT_TRUE(Load("wide.par", {{1, "Spark", {"Rotation NUMBER_VERSION_2", "****1: 3 NONE",
                                                "****2: 1 50 0 1.0 " + digits + " 7"}}}));
    const CNumber& r = Get<CPDSimpleSprite>("wide", "Spark")->Rotation;
    // A 500-digit channel field clamps to the int maximum, and the field after it is still read.
    EXPECT_EQ(r.miChannel, 2147483647);
    EXPECT_EQ(r.miSpareInt, 7);
}

TEST_F(TokenArchive, LinesWithoutTheirValueAreSkipped)
{
    ASSERT_TRUE(Load("bare.par", {{1, "Spark", {"Life", "Texture", "Modifier", "Unknown 4", "  Life   7"}}}));
    auto* spark = Get<CPDSimpleSprite>("bare", "Spark");
    // Bare tokens and unknown tokens are skipped without failing the file. The last line sets Life
    // to 7 despite the extra spaces.
    EXPECT_EQ(spark->Life, 7);
    EXPECT_EQ(spark->mpTexture, nullptr);
}

TEST_F(TokenArchive, WritersFormatEachKind)
{
    CStoringArchive archive;
    auto* tokens = new CTokenArchive(archive);
    ASSERT_NE(tokens, nullptr);
    CNumber n(3.0f);
    n.miInput = 2;
    n.mPeriod = 50.0f;
    tokens->WriteToken(eTokLife, 12);
    tokens->WriteToken(eTokLife_Pct, 0.5f);
    tokens->WriteToken(eTokTexture, "big spark");
    tokens->WriteToken(eTokModifier, static_cast<CParticleDescriptor*>(nullptr));
    tokens->WriteToken(eTokRotation, &n);
    delete tokens;
    // Ints are written plain, floats with six decimals and a null reference as NONE. A number is
    // written as a marker line followed by the two starred lines.
    EXPECT_EQ(archive.mText, "Life 12\r\nLife_Pct 0.500000\r\nTexture big spark\r\nModifier NONE\r\n"
                             "Rotation NUMBER_VERSION_2\r\n****1: 3.000000 NONE\r\n"
                             "****2: 2 50.000000 0 1.000000 0 0\n");
}

} // namespace
