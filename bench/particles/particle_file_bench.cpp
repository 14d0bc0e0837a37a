// Loading a generated definition file of 1,000 mixed descriptors (sprites,
// emitters, colour ranges, functions, timelines) through the tests' platform
// double, in MB/s. Beside it the same bytes split into lines and words by a
// plain loop: the floor any reader pays.

#include "particles/format/particle_set.h"
#include "tests/particles/particle_test_interface.h"

#include <benchmark/benchmark.h>

#include <cctype>
#include <string>

namespace
{

// Builds the file text: a header that declares 1000 descriptors, then 1000 records. Each record
// has a type line, a name line (prefix plus index), a body and a line of 65 stars, all ending in
// CR LF.
std::string generatedFile()
{
    // One body per kind. The second body has one line that ends in a bare LF, so the reader must
    // accept both line endings.
    const char* bodies[] = {
        "Life 40\r\nLife_Pct 4.5\r\nRadius 0.25 fn3\r\nColour_Range col2\r\nTexture spark\r\nRender_Order 1\r\n",
        "Particle_Descriptor spr0\r\nEmit_Per_Turn NUMBER_VERSION_2\r\n****1: 4.000000 fn3\r\n"
        "****2: 0 100.000000 0 1.000000 0 0\nInitial_Velocity_Y 0.5 NONE\r\nLife 20\r\n",
        "Start_Red 1.0 NONE\r\nEnd_Alpha 0.0 NONE\r\nUse_Transition 1\r\nTransition_Point 0.25\r\n",
        "Param_A 2.0 NONE\r\nParam_B 0.5 NONE\r\nParam_Function 3\r\nClip 1\r\n",
        "Num_Entries 2\r\nParticle_Descriptor emit1\r\nTime 0\r\nParticle_Descriptor spr0\r\nTime 10\r\n",
    };
    // types, prefixes and bodies are indexed together by kind, so all three must keep five entries
    // in the same order.
    const int types[] = {1, 2, 5, 10, 6};
    const char* prefixes[] = {"spr", "emit", "col", "fn", "time"};
    std::string text = "ParticleSystemEd_File_(C)2004_Zorv_Ltd\r\nFile_Version 2.000000\r\n"
                       "Num_Particle_Descriptors 1000\r\n";
    for (int k = 0; k < 1000; ++k)
    {
        // Kinds cycle 0 to 4, 200 records each; for example, k = 7 gives kind 2 and the name
        // "col7".
        const int kind = k % 5;
        text += "Particle_Descriptor_Type " + std::to_string(types[kind]) + "\r\n";
        text += "Particle_Descriptor_Name " + std::string(prefixes[kind]) + std::to_string(k) + "\r\n";
        text += bodies[kind];
        text += std::string(65, '*') + "\r\n";
    }
    return text;
}

void BM_ParticleFileLoad(benchmark::State& state)
{
    CTestParticleInterface pi;
    const SPSInit init = TestParticleInit(1, 8);
    if (!pi.Init(&init))
    {
        state.SkipWithError("particle library could not start");
        return;
    }
    const std::string text = generatedFile();
    // The double serves this text for the ParticleSets path with a backslash, while LoadAll is
    // given only the bare name.
    pi.mFiles["ParticleSets\\bench.par"] = text;
    for (auto _ : state)
    {
        // Each iteration reloads the same text, and the first failure ends the run with an error.
        if (!pi.LoadAll("bench.par", false))
        {
            state.SkipWithError("the generated file did not load");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParticleFileLoad);

// The reference: lines split at CR and LF, each line's first two words found.
void BM_SplitLinesPlainLoop(benchmark::State& state)
{
    const std::string text = generatedFile();
    for (auto _ : state)
    {
        std::size_t words = 0;
        std::size_t i = 0;
        // Each pass skips leading whitespace, blank lines included, takes the line up to the next
        // CR or LF, then counts its words.
        while (i < text.size())
        {
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
            {
                ++i;
            }
            const std::size_t start = i;
            while (i < text.size() && text[i] != '\r' && text[i] != '\n')
            {
                ++i;
            }
            bool inWord = false;
            for (std::size_t c = start; c < i; ++c)
            {
                const bool space = text[c] == ' ';
                // A word starts at a non-space after a space or at the line's start; tabs count as
                // word characters.
                words += !space && !inWord ? 1 : 0;
                inWord = !space;
            }
        }
        // Keeps the count live so the scan cannot be optimised away.
        benchmark::DoNotOptimize(words);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_SplitLinesPlainLoop);

} // namespace
