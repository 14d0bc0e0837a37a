/*
 * Checks how the particle set loads definition files through the DefinitionFiles fixture. It
 * covers namespace naming, name lookup, sort order, duplicate handling, cross-file references,
 * fault reporting and clearing. A file that fails to load must take away only its own descriptors
 * and namespace, and it leaves one warning line and a specific fault text. Tests read the set's
 * linked lists directly, and the set is shared and filled by earlier loads within a test.
 */
#include "particles/descriptors/control/function_descriptor.h"
#include "particles/descriptors/emitter_descriptor.h"
#include "particles/descriptors/sprite_descriptor.h"
#include "particles/format/particle_set.h"
#include "particles/format/token_archive.h"
#include "particles/runtime/particle_descriptor.h"
#include "tests/particles/format/definition_file_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using ParticleSet = DefinitionFiles;

// The set's directory root as it appears in the expected warning texts.
const std::string kRoot = "ParticleSets\\";

// Walks the set's linked list from mpFirstPD, giving the names in the set's order.
std::vector<std::string> setNames()
{
    std::vector<std::string> names;
    for (CParticleDescriptor* pd = PARTICLE_SET.mpFirstPD; pd != nullptr; pd = pd->mpNextInSet)
    {
        names.emplace_back(pd->mName);
    }
    return names;
}

// The name after the last backslash or, without one, after the last slash,
// cut at its last full stop.
TEST_F(ParticleSet, TheNamespaceIsTheFilesBaseName)
{
    struct Case
    {
        const char* file;
        const char* space;
    };
    const Case cases[] = {
        {"ParticleSets\\effects\\Fire.par", "Fire"},
        {"Data/ParticleSets/sparks.par", "sparks"},
        {"dir\\sub/x.y.par", "sub/x.y"},
        {"dir/sub\\x.y.par", "x.y"},
        {"fire.big.par", "fire.big"},
        {"effects\\Fire", "Fire"},
        {"dir.v2/Fire", "Fire"},
        {"Fire", "Fire"},
        {"effects\\", ""},
    };
    // Every case reads the same one-descriptor file, with only the path passed to ReadData
    // changing.
    mPI.mFiles["any.par"] = DefinitionFile({{1, "Spark", {}}});
    for (const Case& c : cases)
    {
        CJCLArchive archive;
        ASSERT_NE(archive.OpenForReading("any.par"), 0);
        ASSERT_EQ(PARTICLE_SET.ReadData(archive, 1, c.file), 1) << c.file;
        archive.Close();
        // "dir\\sub/x.y.par" gives "sub/x.y" because a backslash takes priority over a later
        // slash. A path ending in a backslash gives an empty namespace.
        EXPECT_EQ(std::string(PARTICLE_SET.mpFirstNamespace->GetNamespace()), c.space) << c.file;
        EXPECT_NE(PARTICLE_SET.GetPD(c.space, "Spark"), nullptr) << c.file;
    }
    // Through the loader: its root and the name make the path.
    ASSERT_TRUE(Load("effects/Fire.par", {{1, "Spark", {}}}));
    // The root ends in a backslash, so the whole of "effects/Fire" after it becomes the namespace.
    EXPECT_STREQ(PARTICLE_SET.mpFirstNamespace->GetNamespace(), "effects/Fire")
        << "after the root's backslash";
}

TEST_F(ParticleSet, NamespacesCompareWithCaseDescriptorsWithout)
{
    ASSERT_TRUE(Load("Fire.par", {{1, "Spark", {}}}));
    // Looking up "fire" finds nothing, but "SPARK" finds Spark. The full name keeps the spelling
    // from the file.
    EXPECT_EQ(PARTICLE_SET.GetPD("fire", "Spark"), nullptr);
    CParticleDescriptor* spark = PARTICLE_SET.GetPD("Fire", "SPARK");
    ASSERT_NE(spark, nullptr);
    EXPECT_STREQ(spark->mQualifiedName.GetFullName(), "Fire::Spark");
}

TEST_F(ParticleSet, TheSetIsSortedByNameWithoutCaseEqualsInArrivalOrder)
{
    ASSERT_TRUE(Load("one.par", {{1, "b", {}}, {1, "A", {}}, {1, "c", {}}}));
    ASSERT_TRUE(Load("two.par", {{1, "a", {}}}));
    // Names sort without regard to case. "A" arrived in one.par before "a" in two.par, so it comes
    // first.
    EXPECT_EQ(setNames(), (std::vector<std::string>{"A", "a", "b", "c"}));
    EXPECT_EQ(PARTICLE_SET.miNumPDs, 4);
}

TEST_F(ParticleSet, NamesDifferingOnlyInCaseFailTheFile)
{
    // Spark and SPARK differ only in case, so the second counts as a duplicate.
    EXPECT_FALSE(Load("twice.par", {{1, "Spark", {}}, {2, "SPARK", {}}}));
    EXPECT_EQ(mPI.mWarnings, (std::vector<std::string>{
                                 "Failed reading particle descriptor 'SPARK' because it already exist!\n",
                                 "Failed reading particle-file: '" + kRoot + "twice.par'\n"}));
    EXPECT_STREQ(PARTICLE_SET.GetLastFault(), "the name \"SPARK\" is given to two descriptors");
    // Nothing of the file stays: not the descriptor read before, nor its namespace.
    EXPECT_EQ(PARTICLE_SET.GetPD("twice", "Spark"), nullptr);
    EXPECT_EQ(PARTICLE_SET.mpFirstPD, nullptr);
    EXPECT_EQ(PARTICLE_SET.miNumPDs, 0);
    EXPECT_EQ(PARTICLE_SET.mpFirstNamespace, nullptr);
}

TEST_F(ParticleSet, AFailedFileTakesOnlyItsOwnDescriptorsAway)
{
    ASSERT_TRUE(Load("one.par", {{1, "a", {}}, {1, "c", {}}}));
    EXPECT_FALSE(Load("two.par", {{1, "b", {}}, {1, "B", {}}}));
    EXPECT_EQ(setNames(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(PARTICLE_SET.miNumPDs, 2);
    EXPECT_EQ(std::string(PARTICLE_SET.mpFirstNamespace->GetNamespace()), "one");
    EXPECT_EQ(PARTICLE_SET.mpFirstNamespace->mpNext, nullptr);
    ASSERT_TRUE(Load("three.par", {{1, "b", {}}}));
    // A successful load clears the fault left by two.par.
    EXPECT_STREQ(PARTICLE_SET.GetLastFault(), "");
    EXPECT_EQ(setNames(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(ParticleSet, TheSameNameInTwoFilesIsAllowed)
{
    ASSERT_TRUE(Load("one.par", {{1, "Spark", {}}}));
    ASSERT_TRUE(Load("two.par", {{2, "Spark", {}}}));
    // Namespaces keep apart equal names from different files. The type read from each file is
    // returned by GetID.
    EXPECT_EQ(PARTICLE_SET.GetPD("one", "Spark")->GetID(), 1);
    EXPECT_EQ(PARTICLE_SET.GetPD("two", "Spark")->GetID(), 2);
}

TEST_F(ParticleSet, LongNamesAreWholeInTheQualifiedNameAndCutInTheSearchName)
{
    const std::string name(60, 'n');
    ASSERT_TRUE(Load("long.par", {{1, name, {}}}));
    CParticleDescriptor* pd = PARTICLE_SET.mpFirstPD;
    ASSERT_NE(pd, nullptr);
    // The qualified name keeps all 60 characters, while the search name keeps the first 49.
    EXPECT_EQ(std::string(pd->mQualifiedName.GetName()), name);
    EXPECT_EQ(std::string(pd->mName), name.substr(0, 49));
}

TEST_F(ParticleSet, ReferencesResolveAcrossTheFileAndAcrossFiles)
{
    ASSERT_TRUE(Load("curves.par", {{10, "Curve", {}}}));
    // "spark" finds Spark later in the same file, because descriptor lookup ignores case. "CURVE"
    // finds Curve in curves.par, which was loaded earlier.
    ASSERT_TRUE(Load("fx.par", {{2, "Burst", {"Particle_Descriptor spark", "Emit_Per_Turn 4.0 CURVE"}},
                                {1, "Spark", {"Colour_Range NONE"}}}));
    auto* burst = Get<CPDEmitter>("fx", "Burst");
    ASSERT_NE(burst, nullptr);
    EXPECT_EQ(burst->Particle_Descriptor, PARTICLE_SET.GetPD("fx", "Spark"));
    EXPECT_EQ(burst->Emit_Per_Turn.mpFunction, PARTICLE_SET.GetPD("curves", "Curve"));
    // The word NONE gives a null reference.
    EXPECT_EQ(Get<CPDSimpleSprite>("fx", "Spark")->Colour_Range, nullptr);
}

TEST_F(ParticleSet, FilesThatCannotBeReadAreReportedOnce)
{
    struct Case
    {
        const char* what;
        std::string text;
        const char* fault;
    };
    const std::string header = "ParticleSystemEd_File_(C)2000_Dralwinse_Ltd\r\nFile_Version 2.0\r\n";
    const std::string one = header + "Num_Particle_Descriptors 1\r\nParticle_Descriptor_Type 1\r\n";
    const Case cases[] = {
        {"empty", "", "it is empty"},
        {"white space only", " \r\n\t\r\n", "it is empty"},
        {"version token in another case",
         "ParticleSystemEd_File_(C)2000_Dralwinse_Ltd\r\nfile_version 2.0\r\nNum_Particle_Descriptors 0\r\n",
         "no File_Version line after the first"},
        {"no magic", "File_Version 2.0\r\nNum_Particle_Descriptors 0\r\n",
         "its first line is not a particle file's header"},
        {"end inside the header", header, "it ends inside its header"},
        {"no count", header + "Particle_Descriptor_Type 1\r\n",
         "no Num_Particle_Descriptors line after the File_Version line"},
        {"no type line", header + "Num_Particle_Descriptors 1\r\nParticle_Descriptor_Name Spark\r\n",
         "descriptor 1 of 1 does not begin with a Particle_Descriptor_Type line"},
        {"no name line", one + "Life 3\r\n", "descriptor 1 of 1 has no Particle_Descriptor_Name line"},
        {"end before the name", one, "it ends inside descriptor 1 of 1"},
        {"end inside a body", one + "Particle_Descriptor_Name Spark\r\nLife 3\r\n",
         "it ends inside descriptor \"Spark\""},
        {"end inside a number", one + "Particle_Descriptor_Name Spark\r\nRotation NUMBER_VERSION_2\r\n",
         "it ends inside descriptor \"Spark\""},
        {"fewer descriptors than counted",
         header + "Num_Particle_Descriptors 2\r\nParticle_Descriptor_Type 1\r\n" +
             "Particle_Descriptor_Name Spark\r\n" + std::string(65, '*'),
         "it ends after 1 of the 2 descriptors it counts"},
    };
    for (const Case& c : cases)
    {
        mPI.mWarnings.clear();
        // Each broken file yields exactly one warning and leaves the set empty. The fault text
        // names the first problem found.
        EXPECT_FALSE(Load("bad.par", c.text)) << c.what;
        EXPECT_EQ(mPI.mWarnings, std::vector<std::string>{"Failed reading particle-file: '" + kRoot + "bad.par'\n"})
            << c.what;
        EXPECT_STREQ(PARTICLE_SET.GetLastFault(), c.fault) << c.what;
        EXPECT_EQ(PARTICLE_SET.miNumPDs, 0) << c.what;
        EXPECT_EQ(PARTICLE_SET.mpFirstNamespace, nullptr) << c.what;
    }
}

TEST_F(ParticleSet, ATypeOutsideTheFifteenIsRefusedWithItsOwnMessage)
{
    EXPECT_FALSE(Load("odd.par", {{16, "Odd", {}}}));
    ASSERT_EQ(mPI.mWarnings.size(), 2u);
    EXPECT_EQ(mPI.mWarnings[0], "Failed reading particle descriptor 'Odd' because its type 16 is unknown!\n");
    // Both the warning and the fault give the number read from the file.
    EXPECT_STREQ(PARTICLE_SET.GetLastFault(), "descriptor \"Odd\" has the type 16, not one of 1 to 15");
    EXPECT_EQ(PARTICLE_SET.miNumPDs, 0);
}

TEST_F(ParticleSet, AMissingFileAnswersFalseWithoutAMessage)
{
    EXPECT_FALSE(mPI.LoadAll("absent.par", true));
    // A file that was never served fails without adding any warning.
    EXPECT_TRUE(mPI.mWarnings.empty());
}

TEST_F(ParticleSet, APathTooLongForItsBufferIsRefusedNotCut)
{
    const std::string name(400, 'x');
    // A file does exist under the cut path. The failure therefore shows that an over-long path is
    // refused, not cut to fit.
    mPI.mFiles[kRoot + name.substr(0, 303 - kRoot.size())] = DefinitionFile({{1, "Spark", {}}});
    EXPECT_FALSE(mPI.LoadAll(name.c_str(), true));
    EXPECT_TRUE(mPI.mOpened.empty());
    EXPECT_EQ(mPI.mWarnings.size(), 1u);
}

TEST_F(ParticleSet, MoreReferencesThanTheTablesHoldFailTheFile)
{
    // One more reference than the tables hold, all in a single descriptor.
    std::vector<std::string> body(CTokenArchive::kMaxRelocations + 1, "Modifier NONE");
    EXPECT_FALSE(Load("many.par", {{1, "Spark", body}}));
    EXPECT_EQ(mPI.mWarnings.size(), 1u);
    EXPECT_STREQ(PARTICLE_SET.GetLastFault(), "it names more than 10000 descriptors and functions");
}

TEST_F(ParticleSet, ClearingDeletesEveryDescriptorAndNamespace)
{
    ASSERT_TRUE(Load("one.par", {{1, "a", {}}, {2, "b", {"X_Impulse 2.0 NONE"}}}));
    const std::size_t before = mPI.mMain.Outstanding();
    PARTICLE_SET.ClearAllPDs();
    EXPECT_EQ(PARTICLE_SET.mpFirstPD, nullptr);
    EXPECT_EQ(PARTICLE_SET.mpFirstNamespace, nullptr);
    // Clearing takes three blocks back from the main allocator and leaves nothing outstanding in
    // the dynamic one.
    EXPECT_EQ(before - mPI.mMain.Outstanding(), 3u);
    EXPECT_EQ(mPI.mDynamic.Outstanding(), 0u);
}

} // namespace
