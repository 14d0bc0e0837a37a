// The sample disc's studio level as the host reads it: its phoneme table
// gives each of the lip-sync's 40 phonemes one of the host's visemes, and
// every clip its lists and the lip-sync name is one the host's table
// registers, from a file the disc holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "entities/anims/comp_lipsync.h"
#include "tests/entities/entity_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using entitytest::eval;
using entitytest::run;

class StudioLevelTest : public entitytest::cEntityTest
{
protected:
    void SetUp() override
    {
        // The level runs the disc's host script.
        std::ifstream host(std::string(ENGINE_SOURCE_DIR) + "/disc/Scripts/Utility/host.lua", std::ios::binary);
        const std::vector<unsigned char> hostScript((std::istreambuf_iterator<char>(host)), {});
        ASSERT_FALSE(hostScript.empty());
        cFileTestEnvironment::get().writeDiscFile("Scripts/Utility/host.lua", hostScript);
        std::ifstream in(std::string(ENGINE_SOURCE_DIR) + "/disc/Scripts/levels/studioLevel.lua");
        const std::string level((std::istreambuf_iterator<char>(in)), {});
        ASSERT_FALSE(level.empty());
        run(mScript, level);
    }
};
// The file layer the heaps come with starts the disc's worker.
ENGINE_TEST_SUITE_STARTS_THREADS(StudioLevelTest);

const char* const kStudioVisemes[] = {"AA", "AH", "OR", "OW", "OY", "EH", "IH", "AY", "EE",
                                      "ER", "L",  "W",  "M",  "CONS", "CH", "F", "X"};

TEST_F(StudioLevelTest, EveryPhonemeShowsExactlyOneOfTheHostsVisemes)
{
    // phoneme (lower case, as the lip-sync keys them) -> viseme, and how
    // often each phoneme is named.
    run(mScript, "studioTestViseme, studioTestNamed = {}, {}\n"
                 "for _, entry in ipairs(g_phonemeToViseme) do\n"
                 "  for _, phoneme in ipairs(entry[2]) do\n"
                 "    local key = string.lower(phoneme)\n"
                 "    studioTestViseme[key] = entry[1][1]\n"
                 "    studioTestNamed[key] = (studioTestNamed[key] or 0) + 1\n"
                 "  end\n"
                 "end");
    for (const char* phoneme : Entity::cCompLipsync::mPhonemes)
    {
        SCOPED_TRACE(phoneme);
        const std::string key = "string.lower('" + std::string(phoneme) + "')";
        EXPECT_EQ(eval(mScript, "studioTestNamed[" + key + "]"), "1");
        const std::string viseme = eval(mScript, "studioTestViseme[" + key + "]");
        EXPECT_TRUE(std::find(std::begin(kStudioVisemes), std::end(kStudioVisemes), viseme) !=
                    std::end(kStudioVisemes))
            << viseme;
    }
    // "X" is the silence: no phoneme shows it.
    EXPECT_EQ(eval(mScript, "#g_phonemeToViseme"), "16");
}

TEST_F(StudioLevelTest, EveryClipTheHostNamesIsRegisteredFromAFileOnTheDisc)
{
    std::vector<std::string> names = {"bindpose", "breathe", "blink", "talk_Filler"};
    names.insert(names.end(), std::begin(kStudioVisemes), std::end(kStudioVisemes));
    // The lists' entries and the debug loop name clips too.
    run(mScript, "studioTestListed = {}\n"
                 "for list, entries in pairs(g_level.host.animLists) do\n"
                 "  if list ~= 'moodBanks' then\n"
                 "    for _, entry in ipairs(entries) do table.insert(studioTestListed, entry[1]) end\n"
                 "  end\n"
                 "end\n"
                 "for _, name in ipairs(g_level.host.debugLoopAnims) do table.insert(studioTestListed, name) end");
    const int listed = std::stoi(eval(mScript, "#studioTestListed"));
    ASSERT_GT(listed, 0);
    for (int i = 1; i <= listed; ++i)
        names.push_back(eval(mScript, "studioTestListed[" + std::to_string(i) + "]"));
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        const std::string file = eval(mScript, "g_level.host.anims['" + name + "']");
        ASSERT_NE(file, "nil");
        EXPECT_TRUE(std::filesystem::exists(std::string(ENGINE_SOURCE_DIR) + "/disc/Animations/host/" + file +
                                            ".ban"));
    }
    // Each mood's lists are lists of the table.
    EXPECT_EQ(eval(mScript, "type(g_level.host.animLists[g_level.host.animLists.moodBanks.happy.talk])"), "table");
    EXPECT_EQ(eval(mScript, "type(g_level.host.animLists[g_level.host.animLists.moodBanks.happy.idle])"), "table");
    EXPECT_EQ(eval(mScript, "g_level.host.animLists.moodBanks[g_level.host.currentMood] ~= nil"), "true");
}

} // namespace
