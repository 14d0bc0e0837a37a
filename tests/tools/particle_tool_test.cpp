// asset_tool particles: definition files the game reads written back in
// the canonical form, a warning for each line the game skips; the disc's
// files are that form of their sources.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/scratch_folder.h"
#include "tests/tools/tool_run.h"

namespace
{

using tooltest::sRun;

// Every input and output path in the particle tests is a file in this test's scratch folder.
std::string scratchInParticleTool(const std::string& name)
{
    return enginetest::testScratchFile(name);
}

// Prepends the "particles" subcommand, and gives runTool a scratch path named "run" along with the
// arguments.
sRun runParticles(const std::string& arguments)
{
    return tooltest::runTool(ENGINE_BUILT_FILE(ASSET_TOOL_FILE), "particles " + arguments, scratchInParticleTool("run"));
}

// Binary mode keeps the "\r\n" line ends byte for byte, which the warning line numbers and the
// rewrite comparisons depend on.
std::string writeFileInParticleTool(const std::string& name, const std::string& text)
{
    const std::string path = scratchInParticleTool(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Two header lines, each ending in "\r\n", that every accepted file here starts with.
const char kHeader[] = "ParticleSystemEd_File_(C)2004_Zorv_Ltd\r\nFile_Version 2.000000\r\n";
// Sixty-five asterisks and a line end close each descriptor body. A file that stops before it is
// refused.
const std::string kSeparator = std::string(65, '*') + "\r\n";

TEST(ParticleToolTest, RewritesAFileCanonicallyAndTheRewriteIsAFixedPoint)
{
    // The source has no Radius line, yet the rewrite below has one, so the canonical form writes
    // fields the source left out.
    const std::string in =
        writeFileInParticleTool("short.par", std::string(kHeader) + "Num_Particle_Descriptors 1\r\nParticle_Descriptor_Type 1\r\n"
                                                      "Particle_Descriptor_Name Spark\r\n  Life 7\r\nTexture spark\r\n" +
                                   kSeparator);
    const std::string once = scratchInParticleTool("once.par");
    const sRun first = runParticles(in + " -o " + once);
    ASSERT_EQ(first.mStatus, 0) << first.mErrors;
    // A clean source gives no warnings at all.
    EXPECT_EQ(first.mErrors, "");
    const std::string canonical = tooltest::readText(once);
    EXPECT_NE(canonical.find("Life 7\r\n"), std::string::npos);
    EXPECT_NE(canonical.find("Texture spark\r\n"), std::string::npos);
    EXPECT_NE(canonical.find("Radius NUMBER_VERSION_2\r\n"), std::string::npos);

    // Without -o the file itself is rewritten, and a canonical file stays
    // as it is.
    const sRun again = runParticles(once);
    // Without -o the input is the output. Rewriting the canonical file leaves its text unchanged,
    // so the rewrite is a fixed point.
    ASSERT_EQ(again.mStatus, 0) << again.mErrors;
    EXPECT_EQ(tooltest::readText(once), canonical);
}

// A misspelt field is skipped by the game, as by the library: the tool warns
// of each such line by its number and token and writes the rest. The lines
// of a number in the second form are no tokens, and no warning.
TEST(ParticleToolTest, EachLineWithAnUnknownTokenIsAWarningAndTheRestIsWritten)
{
    // The two lines starting with asterisks and a digit are the number lines of the second form.
    // They must not be reported as unknown tokens.
    const std::string body = "Particle_Descriptor_Type 1\r\nParticle_Descriptor_Name Spark\r\nLife 7\r\n"
                             "Radius NUMBER_VERSION_2\r\n****1: 0.5 NONE\r\n****2: 0 1.0 0 1.0 0 0\r\n";
    const std::string clean = writeFileInParticleTool(
        "clean.par", std::string(kHeader) + "Num_Particle_Descriptors 1\r\n" + body + kSeparator);
    const std::string misspelt = writeFileInParticleTool(
        "misspelt.par", std::string(kHeader) + "Num_Particle_Descriptors 1\r\n" + body +
                            "\r\n  Textur spark\r\nLife_Pcent 0.5\r\n" + kSeparator);
    const std::string fromClean = scratchInParticleTool("from_clean.par");
    const std::string fromMisspelt = scratchInParticleTool("from_misspelt.par");
    // The clean file's rewrite is the reference that the misspelt file's output must match.
    ASSERT_EQ(runParticles(clean + " -o " + fromClean).mStatus, 0);

    const sRun run = runParticles(misspelt + " -o " + fromMisspelt);
    // Warnings alone do not fail the run: the status stays 0.
    EXPECT_EQ(run.mStatus, 0);
    // Builds the exact warning line, with the tool prefix, the input path, the line number and the
    // token, so run.mErrors is compared whole.
    auto warning = [&misspelt](int line, const std::string& token)
    {
        return "asset_tool: " + misspelt + ":" + std::to_string(line) + ": warning: unknown token \"" +
               token + "\": the line is skipped, as the game skips it\n";
    };
    EXPECT_EQ(run.mErrors, warning(11, "Textur") + warning(12, "Life_Pcent"));
    EXPECT_NE(run.mOutput.find("(1 descriptors)"), std::string::npos) << run.mOutput;
    // Skipping the two lines leaves output identical to the clean file's, so nothing else in the
    // descriptor was lost.
    EXPECT_EQ(tooltest::readText(fromMisspelt), tooltest::readText(fromClean));
}

TEST(ParticleToolTest, AFileWithAWarningIsRefusedAndNothingIsWritten)
{
    const struct
    {
        const char* mName;
        std::string mText;
    } cases[] = {
        {"ends inside a body", std::string(kHeader) + "Num_Particle_Descriptors 1\r\nParticle_Descriptor_Type 1\r\n"
                                                      "Particle_Descriptor_Name Spark\r\nLife 7\r\n"},
        {"type 16", std::string(kHeader) + "Num_Particle_Descriptors 1\r\nParticle_Descriptor_Type 16\r\n"
                                           "Particle_Descriptor_Name Spark\r\n" +
                        kSeparator},
        {"no header", "Life 7\r\n"},
    };
    // All cases share bad.txt and bad_out.par.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mName);
        const std::string in = writeFileInParticleTool("bad.par", c.mText);
        const std::string out = scratchInParticleTool("bad_out.par");
        // Removing the old output keeps a file from an earlier case from counting as written by
        // this one.
        std::remove(out.c_str());
        const sRun run = runParticles(in + " -o " + out);
        EXPECT_EQ(run.mStatus, 1);
        // Each refusal names the input file after the tool prefix.
        EXPECT_NE(run.mErrors.find("asset_tool: " + in + ": "), std::string::npos) << run.mErrors;
        EXPECT_FALSE(std::ifstream(out).good());
    }
    // Without -o the missing file is both input and output. It is refused with status 1 before
    // anything is written.
    const sRun missing = runParticles(scratchInParticleTool("absent.par"));
    EXPECT_EQ(missing.mStatus, 1);
    EXPECT_NE(missing.mErrors.find("cannot be read"), std::string::npos) << missing.mErrors;
    // No input, or two inputs, is a usage error with status 2.
    EXPECT_EQ(runParticles("").mStatus, 2);
    EXPECT_EQ(runParticles("a.par b.par").mStatus, 2);
}

// The disc's definition files are the tool's output for their sources.
TEST(ParticleToolTest, TheDiscsDefinitionFilesAreTheCanonicalFormOfTheirSources)
{
    const std::string root = std::string(ENGINE_SOURCE_DIR) + "/disc/";
    // The five particle sets on the disc, each rebuilt from disc/source/particles.
    for (const char* name : {"sparks", "smoke", "debris", "pulse", "feathers"})
    {
        SCOPED_TRACE(name);
        const std::string out = scratchInParticleTool(std::string(name) + ".par");
        const sRun run = runParticles(root + "source/particles/" + name + ".par -o " + out);
        ASSERT_EQ(run.mStatus, 0) << run.mErrors;
        // A committed source must give no warnings, since every warned-about line is dropped from
        // the output.
        EXPECT_EQ(run.mErrors, "");
        EXPECT_EQ(tooltest::readText(out), tooltest::readText(root + "Data/ParticleSets/" + name + ".par"))
            << "run: asset_tool particles disc/source/particles/" << name << ".par -o disc/Data/ParticleSets/"
            << name << ".par";
    }
}

} // namespace
