// The lip-sync: key-frame counts, the key frame shown at a time, strengths
// of phonemes that share a viseme, line names without regard to case, the
// end of a line, a change of language, and damaged or missing speech files.
// The speech files are built byte by byte here.
#include "entities/anims/comp_lipsync.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "entities/anims/comp_anims.h"
#include "foundation/debug/debug_stream.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "services/text/language.h"
#include "tests/entities/entity_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using Entity::cCompLipsync;
using Entity::sAnim;

// Phoneme indices of the file.
constexpr int kLipsyncAA = 0;
// The fixture's script maps AH to the same viseme as AA, which the test of shared strengths relies
// on.
constexpr int kLipsyncAH = 1;
constexpr int kLipsyncEH = 9;
constexpr int kLipsyncM = 20;

using tLipsyncEntries = std::vector<std::pair<int, int>>;

// Builds a speech file in order. A line is a zero-terminated name, two count bytes, then that many
// key frames, each a byte of entry count followed by phoneme and strength byte pairs. Each method
// returns the builder so calls chain.
struct sLipsyncBytes
{
    std::vector<uint8_t> mBytes;

    sLipsyncBytes& name(const std::string& text)
    {
        mBytes.insert(mBytes.end(), text.begin(), text.end());
        mBytes.push_back(0);
        return *this;
    }
    // The tests below expect both (255, 0) and (0, 1) to mean 255 key frames.
    sLipsyncBytes& count(int byte0, int byte1)
    {
        mBytes.push_back(static_cast<uint8_t>(byte0));
        mBytes.push_back(static_cast<uint8_t>(byte1));
        return *this;
    }
    sLipsyncBytes& frame(const tLipsyncEntries& entries)
    {
        // The count is cast to one byte, so the vector must hold at most 255 entries.
        mBytes.push_back(static_cast<uint8_t>(entries.size()));
        for (const auto& [phoneme, strength] : entries)
        {
            // Conversion to uint8_t is modulo 256: -3 is written as 253 and -128 as 128, which the
            // test of out-of-table indices depends on.
            mBytes.push_back(static_cast<uint8_t>(phoneme));
            mBytes.push_back(static_cast<uint8_t>(strength));
        }
        return *this;
    }
    // A whole line of the frames given.
    sLipsyncBytes& line(const std::string& text, const std::vector<tLipsyncEntries>& frames)
    {
        const int n = static_cast<int>(frames.size());
        // Four frames are written as (4, 0) and 255 as (0, 1).
        name(text).count(n % 255, n / 255);
        for (const tLipsyncEntries& entries : frames)
            frame(entries);
        return *this;
    }
};

// Index i pairs this name with mVisemes[i], both in the fixture's setup and in playing().
const char* const kLipsyncVisemeNames[] = {"AA", "EH", "M", "X"};
constexpr int kLipsyncVisemeCount = 4;

class CompLipsyncTest : public ::testing::Test
{
protected:
    CompLipsyncTest()
    {
        // The destructor unloads first and then expects 0 bytes still used on this heap.
        EXPECT_TRUE(mHeap.init("LipsyncTest", 1 << 24));
        // The speech file is read from lipsync/<audio folder>/speech.bin, so the folder is saved,
        // set to english, and restored in the destructor.
        mSavedFolder = Language::getLanguageRecord().mAudioFolder;
        Language::getLanguageRecord().mAudioFolder = "english";
        // The script table pairs each viseme with the phonemes it shows. AA and AH share AA, and
        // "x" shows as the silence viseme X.
        entitytest::run(mScript, "g_phonemeToViseme = { {{'AA'}, {'AA', 'AH'}}, {{'EH'}, {'EH'}},"
                                 "  {{'M'}, {'m', 'p', 'b'}}, {{'X'}, {'x'}} }");
        for (int i = 0; i < kLipsyncVisemeCount; ++i)
            mLipsync.addVisemeAnim(kLipsyncVisemeNames[i], mVisemes[i]);
    }
    ~CompLipsyncTest() override
    {
        mLipsync.unloadAssets();
        EXPECT_EQ(mHeap.getUsedBytes(), 0);
        mHeap.shutdown();
        Language::getLanguageRecord().mAudioFolder = mSavedFolder;
    }

    static void writeSpeech(const char* language, const sLipsyncBytes& bytes)
    {
        cFileTestEnvironment::get().writeDiscFile(std::string("lipsync/") + language + "/speech.bin",
                                                  bytes.mBytes);
    }

    // Loads, and returns what the debug stream said meanwhile.
    std::string load()
    {
        cDebugStream::setStreamEnabled(0, true);
        cDebugStream::stream = 0;
        ::testing::internal::CaptureStderr();
        mLipsync.loadAssets(mHeap);
        const std::string report = ::testing::internal::GetCapturedStderr();
        cDebugStream::setStreamEnabled(0, false);
        return report;
    }

    sAnim& viseme(const char* name) { return *mLipsync.getAnimFromVisemeName(name); }

    // The names of the visemes that play.
    std::string playing() const
    {
        std::string names;
        for (int i = 0; i < kLipsyncVisemeCount; ++i)
            if (mVisemes[i].isPlaying())
                names += std::string(names.empty() ? "" : " ") + kLipsyncVisemeNames[i];
        return names;
    }

    // Members are built in declaration order, so giveHeaps runs before the heap and the rest. The
    // comma expression only supplies the true.
    bool mHeapsGiven = (entitytest::giveHeaps(), true);
    cFxMemoryHeapPassThru mHeap;
    cFxString<char> mSavedFolder;
    Script::cScript mScript{"lipsync test"};
    sAnim mVisemes[kLipsyncVisemeCount];
    // Declared last so mScript is already built when the lipsync receives it.
    cCompLipsync mLipsync{1, mScript};
};
ENGINE_TEST_SUITE_STARTS_THREADS(CompLipsyncTest);

TEST_F(CompLipsyncTest, BothCountEncodingsOf255GiveALineOf255KeyFrames)
{
    for (const auto& [byte0, byte1] : {std::pair{0x00, 0x01}, std::pair{0xFF, 0x00}})
    {
        SCOPED_TRACE(testing::Message() << "count bytes " << byte0 << ", " << byte1);
        sLipsyncBytes bytes;
        // Only the last of the 255 key frames names a phoneme, so AA shows just once time reaches
        // key frame 254.
        bytes.name("long").count(byte0, byte1);
        for (int k = 0; k < 255; ++k)
            bytes.frame(k == 254 ? tLipsyncEntries{{kLipsyncAA, 255}} : tLipsyncEntries{});
        writeSpeech("english", bytes);
        // Each iteration reloads after rewriting the file and unloads at its end, leaving the heap
        // empty for the next.
        load();
        mLipsync.startLipsync("long");
        mLipsync.update(8.4f); // 8.45 s: key frame 253
        EXPECT_EQ(playing(), "");
        mLipsync.update(0.02f); // 8.47 s: key frame 254, the last
        EXPECT_EQ(playing(), "AA");
        EXPECT_TRUE(mLipsync.isActive());
        mLipsync.update(0.04f); // 8.51 s, past 255 / 30
        EXPECT_FALSE(mLipsync.isActive());
        mLipsync.unloadAssets();
    }
}

// 0.05 + 0.02 = 0.07 s, and 0.07 × 30 = 2.1, which is key frame 2, the one naming M. Its strength
// is 1 + 255/255 = 2, and it plays looped on channel 1.
TEST_F(CompLipsyncTest, ALineStartsAtTwentiethOfASecondSoAFirstStepOf002ShowsKeyFrame2)
{
    writeSpeech(
        "english",
        sLipsyncBytes().line(
            "steps", {{{kLipsyncAA, 255}}, {{kLipsyncEH, 255}}, {{kLipsyncM, 255}}, {{kLipsyncAA, 255}}}));
    load();
    mLipsync.startLipsync("steps");
    EXPECT_TRUE(mLipsync.isActive());
    mLipsync.update(0.02f);
    EXPECT_EQ(playing(), "M");
    EXPECT_FLOAT_EQ(viseme("M").mStrength, 2.0f);
    EXPECT_EQ(viseme("M").mChannel, 1);
    EXPECT_EQ(viseme("M").mStyle, Entity::eAnimStyle_ForwardLooped);
}

TEST_F(CompLipsyncTest, PhonemesOfOneVisemeAddTheirStrengths)
{
    const tLipsyncEntries shared = {{kLipsyncAA, 128}, {kLipsyncAH, 64}};
    writeSpeech("english", sLipsyncBytes().line("shared", {shared, shared, shared, shared}));
    load();
    mLipsync.startLipsync("shared");
    // 0.067 s: between key frames, so both weights of the frame are used.
    mLipsync.update(0.017f);
    EXPECT_EQ(playing(), "AA");
    // AA's 128 plus AH's 64 gives 192, and over 255, plus the 1 every started viseme has, comes to
    // about 1.75.
    EXPECT_NEAR(viseme("AA").mStrength, 1.0f + 192.0f / 255.0f, 1e-5f);
}

TEST_F(CompLipsyncTest, LineNamesAreFoundWithoutRegardToCase)
{
    writeSpeech("english", sLipsyncBytes()
                               .line("hello_01", {{{kLipsyncAA, 255}}, {{kLipsyncAA, 255}}})
                               .line("BYE_02", {{{kLipsyncEH, 255}}, {{kLipsyncEH, 255}}}));
    load();
    const struct
    {
        const char* asked;
        bool found;
    } cases[] = {{"Hello_01", true}, {"HELLO_01", true}, {"bye_02", true}, {"hello_0", false}, {"", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.asked);
        // Stopped first so that a line found in an earlier case cannot keep isActive true.
        mLipsync.stopLipsync();
        mLipsync.startLipsync(c.asked);
        EXPECT_EQ(mLipsync.isActive(), c.found);
    }
}

// Key frame k of a line whose every key frame names one phoneme at a
// strength of its own, so that the strength tells which key frame shows (a
// viseme started by the key frame has strength 1 plus the key frame's).
std::vector<tLipsyncEntries> numberedKeyFrames(int phoneme, int base, int count)
{
    std::vector<tLipsyncEntries> frames;
    // With base 10, key frame k has strength 10 + 10k, reaching 200 at k = 19, within a byte.
    for (int k = 0; k < count; ++k)
        frames.push_back({{phoneme, base + 10 * k}});
    return frames;
}

TEST_F(CompLipsyncTest, TheKeyFrameShownFollowsTimeForwardsByJumpsAndBackwards)
{
    writeSpeech("english", sLipsyncBytes().line("numbered", numberedKeyFrames(kLipsyncAA, 10, 20)));
    load();
    mLipsync.startLipsync("numbered");
    // The line starts at 0.05 s; each step's time and key frame (30 a second)
    // in the comment.
    const struct
    {
        const char* what;
        float step;
        int key;
    } steps[] = {
        {"the first step", 0.02f, 2},                 // 0.07 s
        {"one frame on", 1.0f / 60.0f, 2},            // 0.087 s
        {"a jump past several key frames", 0.3f, 11}, // 0.387 s
        {"back in time", -0.2f, 5},                   // 0.187 s
        {"on from there", 0.1f, 8},                   // 0.287 s
        {"to before the line's start", -0.5f, 0},     // -0.213 s: the first key frame
        {"on again from there", 0.5f, 8},             // 0.287 s
        {"to the last key frame", 0.37f, 19},         // 0.657 s
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.what);
        mLipsync.update(step.step);
        ASSERT_TRUE(mLipsync.isActive());
        EXPECT_EQ(playing(), "AA");
        // For key 11 this is 1 + 120/255, and for key 0 it is 1 + 10/255.
        EXPECT_NEAR(viseme("AA").mStrength, 1.0f + static_cast<float>(10 + 10 * step.key) / 255.0f, 1e-5f);
    }
}

TEST_F(CompLipsyncTest, ANewLineStartedMidLineShowsItsOwnKeyFramesFromItsStart)
{
    writeSpeech("english", sLipsyncBytes()
                               .line("first", numberedKeyFrames(kLipsyncAA, 10, 20))
                               .line("second", numberedKeyFrames(kLipsyncEH, 15, 20)));
    load();
    mLipsync.startLipsync("first");
    mLipsync.update(0.3f); // 0.35 s: key frame 10 of the first line
    // Key frame 10 of the first line has strength 10 + 100 = 110.
    EXPECT_NEAR(viseme("AA").mStrength, 1.0f + 110.0f / 255.0f, 1e-5f);
    mLipsync.startLipsync("second");
    mLipsync.update(0.02f); // 0.07 s of the second: its key frame 2
    EXPECT_EQ(playing(), "EH");
    // The second line's base is 15, so its key frame 2 has 15 + 20 = 35; starting it reset the
    // time to 0.05 s.
    EXPECT_NEAR(viseme("EH").mStrength, 1.0f + 35.0f / 255.0f, 1e-5f);
    // And the first again from its start, after the second had gone further.
    mLipsync.update(0.3f);
    mLipsync.startLipsync("first");
    mLipsync.update(0.02f); // 0.07 s: key frame 2
    EXPECT_EQ(playing(), "AA");
    // The first line restarts at 0.05 s rather than continuing from where it was.
    EXPECT_NEAR(viseme("AA").mStrength, 1.0f + 30.0f / 255.0f, 1e-5f);
}

TEST_F(CompLipsyncTest, ALineOfNoKeyFramesShowsNothingEvenBeforeItsStart)
{
    // Last in the file: no key frame of its own and nothing after it.
    writeSpeech("english",
                sLipsyncBytes().line("spoken", {{{kLipsyncAA, 255}}, {{kLipsyncAA, 255}}}).line("empty", {}));
    load();
    mLipsync.startLipsync("empty");
    ASSERT_TRUE(mLipsync.isActive());
    // Only ahead of its start is an empty line not yet at its end; 0.2 s later, at 0.05 s, it
    // ends.
    mLipsync.update(-0.2f); // -0.15 s: before the start, so not yet at its end
    EXPECT_TRUE(mLipsync.isActive());
    EXPECT_EQ(playing(), "");
    mLipsync.update(0.2f);
    EXPECT_FALSE(mLipsync.isActive());
}

TEST_F(CompLipsyncTest, AnUnknownLineLeavesTheActiveOneRunning)
{
    writeSpeech("english", sLipsyncBytes().line(
                               "known", {{{kLipsyncAA, 255}}, {{kLipsyncAA, 255}}, {{kLipsyncEH, 255}}}));
    load();
    mLipsync.startLipsync("known");
    mLipsync.update(0.0f);
    // The unknown name is ignored and the known line keeps its time, 0.05 + 0.02 = 0.07 s, which
    // is key frame 2 and shows EH.
    mLipsync.startLipsync("unknown");
    EXPECT_TRUE(mLipsync.isActive());
    mLipsync.update(0.02f); // 0.07 s: key frame 2 of the known line
    EXPECT_EQ(playing(), "EH");
}

TEST_F(CompLipsyncTest, AtTheEndOfALineTheVisemesStopAndSilenceBlendsIn)
{
    writeSpeech("english", sLipsyncBytes().line(
                               "short", {{{kLipsyncAA, 255}}, {{kLipsyncAA, 255}}, {{kLipsyncAA, 255}}}));
    load();
    // With no line, the silence viseme X plays.
    mLipsync.update(0.02f);
    EXPECT_EQ(playing(), "X"); // no line: silence
    mLipsync.startLipsync("short");
    mLipsync.update(0.02f);
    EXPECT_EQ(playing(), "AA"); // "x" maps to X, so the line stops it
    // Three key frames last 3/30 = 0.1 s, reached at 0.05 + 0.02 + 0.03.
    mLipsync.update(0.03f);     // 0.10 s = 3 / 30
    EXPECT_FALSE(mLipsync.isActive());
    EXPECT_EQ(playing(), "X");
    EXPECT_EQ(viseme("AA").mStrength, 0.0f);
    const sAnim& silence = viseme("X");
    EXPECT_EQ(silence.mBlendState, sAnim::kBlendingIn);
    EXPECT_EQ(silence.mStrength, 0.0f);
    // Silence starts at strength 0 and rises at 1/0.4 a second, reaching full strength in 0.4 s.
    EXPECT_FLOAT_EQ(silence.mStrengthRate, 1.0f / 0.4f);
    EXPECT_EQ(silence.mChannel, 1);
}

TEST_F(CompLipsyncTest, ALanguageChangeStopsTheLineAndReloadsTheTablesAndTheFile)
{
    writeSpeech("english",
                sLipsyncBytes().line("english_line", std::vector<tLipsyncEntries>(60, {{kLipsyncAA, 255}})));
    writeSpeech("french",
                sLipsyncBytes().line("french_line", std::vector<tLipsyncEntries>(60, {{kLipsyncEH, 255}})));
    load();
    mLipsync.startLipsync("english_line");
    mLipsync.update(0.1f);
    EXPECT_EQ(playing(), "AA");

    // The new table shows "EH" as M.
    entitytest::run(mScript, "g_phonemeToViseme = { {{'M'}, {'EH'}}, {{'X'}, {'x'}} }");
    Language::getLanguageRecord().mAudioFolder = "french";
    // The next update notices the new folder: it stops the line, starts silence, and reloads the
    // table and the file. Afterwards only the french line is known, and its EH shows as M.
    mLipsync.update(0.02f);
    EXPECT_FALSE(mLipsync.isActive());
    EXPECT_EQ(playing(), "X");
    mLipsync.startLipsync("english_line");
    EXPECT_FALSE(mLipsync.isActive());
    mLipsync.startLipsync("french_line");
    EXPECT_TRUE(mLipsync.isActive());
    mLipsync.update(0.02f);
    EXPECT_EQ(playing(), "M");
}

TEST_F(CompLipsyncTest, PhonemeIndicesOutsideTheTableAddNothing)
{
    for (const int index : {-3, 40, -128, 127})
    {
        SCOPED_TRACE(index);
        // The line stays active, but none of its key frames adds to any viseme.
        writeSpeech("english", sLipsyncBytes().line("odd", std::vector<tLipsyncEntries>(4, {{index, 255}})));
        load();
        mLipsync.startLipsync("odd");
        mLipsync.update(0.02f);
        EXPECT_TRUE(mLipsync.isActive());
        EXPECT_EQ(playing(), "");
        mLipsync.unloadAssets();
    }
}

TEST_F(CompLipsyncTest, ADamagedFileKeepsTheLinesBeforeTheDamageWithOneMessage)
{
    const sLipsyncBytes good = sLipsyncBytes().line("good", {{{kLipsyncAA, 255}}, {{kLipsyncAA, 255}}});
    // What follows the good line: a line "cut" damaged in each way.
    const struct
    {
        const char* what;
        std::vector<uint8_t> tail;
    } cases[] = {
        {"a name without its end", {'c', 'u', 't'}},
        {"no count", {'c', 'u', 't', 0}},
        {"one count byte", {'c', 'u', 't', 0, 2}},
        {"fewer key frames than counted", {'c', 'u', 't', 0, 2, 0, 1, kLipsyncEH, 9}},
        {"a key frame's entries cut short", {'c', 'u', 't', 0, 1, 0, 1, kLipsyncEH}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        sLipsyncBytes bytes = good;
        bytes.mBytes.insert(bytes.mBytes.end(), c.tail.begin(), c.tail.end());
        writeSpeech("english", bytes);
        const std::string report = load();
        EXPECT_NE(report.find("lipsync/english/speech.bin\" cut short"), std::string::npos) << report;
        // Searching again just past the first "speech.bin" must fail, so the file is named in
        // exactly one message.
        EXPECT_EQ(report.find("speech.bin", report.find("speech.bin") + 1), std::string::npos) << report;
        // The damaged line is dropped while the good one before it still loads and plays.
        mLipsync.startLipsync("cut");
        EXPECT_FALSE(mLipsync.isActive());
        mLipsync.startLipsync("good");
        EXPECT_TRUE(mLipsync.isActive());
        mLipsync.update(0.0f);
        EXPECT_EQ(playing(), "AA");
        mLipsync.unloadAssets();
    }
}

TEST_F(CompLipsyncTest, WithoutAFileEveryLineIsUnknownAndTheMouthSilent)
{
    Language::getLanguageRecord().mAudioFolder = "klingon";
    const std::string report = load();
    // Without a file every line is unknown, and after updates only silence plays.
    EXPECT_NE(report.find("lipsync/klingon/speech.bin\" missing or empty"), std::string::npos) << report;
    mLipsync.startLipsync("anything");
    EXPECT_FALSE(mLipsync.isActive());
    mLipsync.update(0.02f);
    mLipsync.update(0.02f);
    EXPECT_EQ(playing(), "X");
}

TEST_F(CompLipsyncTest, AThirtyFirstVisemeIsRefused)
{
    // Slots 0 to 3 of this array stay unused because the fixture already registered four visemes,
    // so the loop fills the table to kMaxVisemes.
    sAnim more[cCompLipsync::kMaxVisemes];
    for (int i = kLipsyncVisemeCount; i < cCompLipsync::kMaxVisemes; ++i)
        mLipsync.addVisemeAnim(cFxString<char>::format("V%d", i), more[i]);
    EXPECT_EQ(mLipsync.getAnimFromVisemeName("V29"), &more[29]);
    cDebugStream::setStreamEnabled(0, true);
    ::testing::internal::CaptureStderr();
    // The table is full, so "V30" is refused with a debug message and cannot be found afterwards.
    mLipsync.addVisemeAnim("V30", more[0]);
    const std::string report = ::testing::internal::GetCapturedStderr();
    cDebugStream::setStreamEnabled(0, false);
    EXPECT_EQ(mLipsync.getAnimFromVisemeName("V30"), nullptr);
    EXPECT_NE(report.find("viseme \"V30\" not added"), std::string::npos) << report;
    // This clears every viseme, the fixture's four included.
    mLipsync.removeVisemeAnims();
    EXPECT_EQ(mLipsync.getAnimFromVisemeName("AA"), nullptr);
}

} // namespace
