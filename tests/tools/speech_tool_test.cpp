// `asset_tool speech` and the tone sequences of `audio_tool`, run as a user
// runs them: the speech data is the test's hand-built bytes, segments are
// sampled at 30 key frames a second, every refusal is reported by line with
// no file left, and one syllable timing opens the mouth exactly where the
// tone sounds; the sample disc's speech data is its output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"
#include "tools/speech/speech_description.h"

namespace
{

// Each test gets a fresh directory from mkdtemp; every input, output and run file lives under
// mWork, and TearDown deletes the whole tree and ignores any error.
class SpeechToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array
        // and not a string literal.
        char path[] = "/tmp/speech_tool_test_XXXXXX";
        ASSERT_NE(mkdtemp(path), nullptr);
        mWork = path;
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(mWork, ignored);
    }

    // Binary mode keeps newlines unchanged, so the line numbers in the tool's messages match the
    // text written.
    void write(const std::string& name, const std::string& text) const
    {
        std::ofstream(mWork + "/" + name, std::ios::binary) << text;
    }
    // Every call writes speech.txt and asks for speech.bin in mWork, so each call replaces the
    // previous call's input and output.
    tooltest::sRun speech(const std::string& description) const
    {
        write("speech.txt", description);
        return tooltest::runTool(
            ENGINE_BUILT_FILE(ASSET_TOOL_FILE), "speech " + mWork + "/speech.txt -o " + mWork + "/speech.bin", mWork + "/run");
    }
    std::vector<uint8_t> bytes(const std::string& name) const
    {
        const std::string text = tooltest::readText(mWork + "/" + name);
        return std::vector<uint8_t>(text.begin(), text.end());
    }

    std::string mWork;
};

// Key frames of a speech line: an entry count, then phoneme and strength
// bytes.
void speechAppendFrame(std::vector<uint8_t>& out, std::initializer_list<uint8_t> entries)
{
    // Entries come as phoneme and strength byte pairs, so the count byte is half the list length.
    // An empty list writes a single 0 byte, which is an empty key frame.
    out.push_back(static_cast<uint8_t>(entries.size() / 2));
    out.insert(out.end(), entries);
}

void speechAppendName(std::vector<uint8_t>& out, const char* name)
{
    // The copy runs through strlen + 1, so the terminating NUL is part of the name in the data.
    out.insert(out.end(), name, name + std::strlen(name) + 1);
}

TEST_F(SpeechToolTest, TheDataIsTheHandBuiltBytes)
{
    // The M segment runs from 0.05 s to 0.1 s. At 30 key frames a second it covers only key frame
    // 2 (0.0667 s); key frame 3 at 0.1 s is excluded. So Hello_01 lasts 3 key frames. The bye
    // line's "seconds 0.1" gives 0.1 × 30 = 3 key frames. That is 6 key frames in all.
    const tooltest::sRun run = speech("# two lines\n"
                                      "line Hello_01\n"
                                      "  frame 1 AA 200 eh 7   # names ignore case\n"
                                      "  segment M 0.05 0.1 255\n"
                                      "  frame 1 x 1\n"
                                      "line bye\n"
                                      "  seconds 0.1\n"
                                      "  frame 0 CH 0\n");
    ASSERT_EQ(run.mStatus, 0) << run.mErrors;
    EXPECT_NE(run.mOutput.find("2 lines, 6 key frames"), std::string::npos) << run.mOutput;
    std::vector<uint8_t> hand;
    speechAppendName(hand, "Hello_01");
    // The key frame count is written as byte0 + 255 × byte1: 3 is {3, 0}.
    hand.insert(hand.end(), {3, 0});
    speechAppendFrame(hand, {});
    // The later "frame 1 x 1" statement adds to key frame 1 after AA and eh, instead of replacing
    // them.
    speechAppendFrame(hand, {0, 200, 9, 7, 39, 1}); // AA, EH, x: in the order given
    speechAppendFrame(hand, {20, 255});             // M: 0.05 <= 2 / 30 < 0.1
    speechAppendName(hand, "bye");
    hand.insert(hand.end(), {3, 0});
    // An entry with strength 0 is still written, so key frame 0 of bye holds one entry.
    speechAppendFrame(hand, {34, 0});
    speechAppendFrame(hand, {});
    speechAppendFrame(hand, {});
    EXPECT_EQ(bytes("speech.bin"), hand);
}

TEST_F(SpeechToolTest, ASegmentCoversTheKeyFramesFromItsStartUpToItsEnd)
{
    // The segment covers 0.1 s to 0.2 s, which is key frames 3, 4 and 5 (0.1, 0.1333 and 0.1667
    // s); 0.2 s is key frame 6 and is excluded. The line ends after key frame 5, so it lasts 6 key
    // frames and the first three are empty.
    ASSERT_EQ(speech("line a\nsegment AA 0.1 0.2 200\n").mStatus, 0);
    std::vector<uint8_t> hand;
    speechAppendName(hand, "a");
    hand.insert(hand.end(), {6, 0});
    for (int k = 0; k < 6; ++k)
    {
        if (k < 3)
            speechAppendFrame(hand, {});
        else
            speechAppendFrame(hand, {0, 200});
    }
    EXPECT_EQ(bytes("speech.bin"), hand);
}

TEST(SpeechWriterTest, CountsAreWrittenAsByte0PlusByte1Times255)
{
    const struct
    {
        const char* seconds;
        uint8_t byte0, byte1;
    } cases[] = {{"8.5", 0x00, 0x01}, {"8.4", 0xFC, 0x00}, {"2176", 0xFF, 0xFF}, {"0", 0x00, 0x00}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.seconds);
        // This calls the parser and writer directly, without running the tool; "d.txt" is only the
        // file name used in any error message.
        std::vector<Speech::sSpeechLine> lines;
        std::string error;
        ASSERT_TRUE(Speech::parseSpeechDescription(std::string("line n\nseconds ") + c.seconds + "\n",
                                                   "d.txt", lines, error))
            << error;
        const std::vector<uint8_t> data = Speech::writeSpeechData(lines);
        ASSERT_GE(data.size(), 4u);
        EXPECT_EQ(data[2], c.byte0);
        EXPECT_EQ(data[3], c.byte1);
        // Every key frame here is empty, one byte each, after the 2-byte name "n" with its NUL and
        // the 2 count bytes; that is 4 + count bytes.
        EXPECT_EQ(data.size(), 4u + (c.byte0 + 255u * c.byte1));
    }
}

TEST_F(SpeechToolTest, EachRefusalNamesItsLineAndLeavesNoFile)
{
    // 256 pairs in one key frame are one more than its count byte can hold.
    std::string crowded = "line a\nframe 0";
    for (int i = 0; i < 256; ++i)
        crowded += " AA 1";
    const struct
    {
        const char* what;
        std::string text;
        const char* error;
    } cases[] = {
        {"phoneme", "line a\nframe 0 QQ 10\n", ":2: \"QQ\" is not one of the 40 phonemes"},
        {"NUL in a name", std::string("line a\0b\n", 9), ":1: a NUL in the line's name"},
        {"crowded key frame", crowded + "\n", ":2: key frame 0 would hold more than 255 entries"},
        {"long line", "line a\nseconds 2176.1\n", ":1: the line holds 65283 key frames, above 65,280"},
        {"far key frame", "line a\nframe 65280 AA 1\n",
         ":2: key frame 65280 is past the 65,280 a line holds"},
        {"strength", "line a\nframe 0 AA 256\n",
         ":2: a strength is a whole number from 0 to 255, not \"256\""},
        {"backward segment", "line a\nsegment AA 0.2 0.1 9\n", ":2: a span must end after it starts"},
        {"segment between frames", "line a\nsegment AA 0.01 0.02 9\n",
         ":2: the span from 0.01 s to 0.02 s holds no"},
        {"same name", "line Hi\nline hI\n", ":2: a second line named \"hI\""},
        {"no line", "frame 0 AA 1\n", ":1: \"frame\" before the first line statement"},
        {"unknown", "line a\nwobble\n", ":2: unknown statement \"wobble\""},
        {"short line", "line a\nseconds 0.1\nframe 3 AA 1\n",
         ":2: the line lasts 3 key frames but names key frame 3"},
        {"timing", "line a\ntiming missing.timing\n", ":2: cannot read the timing"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The output is removed before each case so the existence checks below see only what this
        // run left.
        std::filesystem::remove(mWork + "/speech.bin");
        const tooltest::sRun run = speech(c.text);
        EXPECT_EQ(run.mStatus, 1);
        // rfind(..., 0) == 0 checks that the message starts with the description path followed by
        // ":line:".
        EXPECT_EQ(run.mErrors.rfind(mWork + "/speech.txt" + c.error, 0), 0u) << run.mErrors;
        EXPECT_FALSE(std::filesystem::exists(mWork + "/speech.bin"));
        EXPECT_FALSE(std::filesystem::exists(mWork + "/speech.bin.partial"));
    }
    // A fault inside a timing file is reported against that file's own path and line, not against
    // speech.txt.
    write("bad.timing", "burst 0.1\nframe 0 AA 1\n");
    const tooltest::sRun run = speech("line a\ntiming bad.timing\n");
    EXPECT_EQ(run.mStatus, 1);
    EXPECT_EQ(run.mErrors.rfind(mWork + "/bad.timing:2: a timing holds only burst and silence statements", 0),
              0u)
        << run.mErrors;
}

TEST_F(SpeechToolTest, OneTimingOpensTheMouthWhereTheToneSounds)
{
    // Syllables at times that fall between key frames as well as on them.
    write("line.timing", "silence 0.11\nburst 0.2 AA\nsilence 0.05\nburst 0.3 OW 200\n"
                         "silence 0.1333\nburst 0.0334 EH\nsilence 0.3\n");
    ASSERT_EQ(speech("line VO_Test\ntiming line.timing\n").mStatus, 0);
    const tooltest::sRun tone = tooltest::runTool(
        ENGINE_BUILT_FILE(AUDIO_TOOL_FILE), "tone " + mWork + "/line.wav --shape square --sequence " + mWork + "/line.timing",
        mWork + "/tone");
    ASSERT_EQ(tone.mStatus, 0) << tone.mErrors;

    const std::vector<uint8_t> data = bytes("speech.bin");
    const std::vector<uint8_t> wav = bytes("line.wav");
    const size_t nameBytes = std::strlen("VO_Test") + 1;
    ASSERT_GE(data.size(), nameBytes + 2);
    // The count is read with the same byte0 + 255 × byte1 rule; 1.1267 s × 30 = 33.8, which the
    // tool makes 34 key frames.
    const int count = data[nameBytes] + 255 * data[nameBytes + 1];
    // 1.1267 s: the line and the sound last as long as the timing.
    EXPECT_EQ(count, 34);
    // There is a 44-byte header and then 2 bytes per sample. 1.1267 s × 48,000 = 54,081.6, so
    // 54,082 samples.
    ASSERT_EQ(wav.size(), 44u + 2u * 54082u);
    size_t at = nameBytes + 2;
    int open = 0;
    for (int k = 0; k < count; ++k)
    {
        ASSERT_LT(at, data.size());
        const int entries = data[at];
        // Skips the count byte and two bytes per entry, so `at` walks the key frames in order.
        at += 1 + 2 * entries;
        // 48,000 samples a second: key frame k is sample 1600 k.
        int16_t sample = 0;
        // memcpy reads the 16-bit sample without an unaligned access. Silence is expected to give
        // a zero sample and a burst a nonzero one, so a key frame has entries exactly when its
        // sample sounds.
        std::memcpy(&sample, wav.data() + 44 + 2 * 1600 * k, 2);
        EXPECT_EQ(entries > 0, sample != 0) << "key frame " << k;
        open += entries > 0 ? 1 : 0;
    }
    // After all 34 key frames the walk must land exactly on the end of the data, with no bytes
    // left over.
    EXPECT_EQ(at, data.size());
    EXPECT_EQ(open, 6 + 9 + 1);

    // Giving both --seconds and --sequence is a command-line error (status 2), since the timing
    // already sets the length.
    EXPECT_EQ(tooltest::runTool(ENGINE_BUILT_FILE(AUDIO_TOOL_FILE),
                                "tone " + mWork + "/x.wav --seconds 1 --sequence " + mWork + "/line.timing",
                                mWork + "/tone")
                  .mStatus,
              2);
    // The audio tool refuses a segment statement in a timing with the same message the asset tool
    // gives, and leaves no wav file.
    write("bad.timing", "silence 0.1\nsegment AA 0 1 255\n");
    const tooltest::sRun bad = tooltest::runTool(
        ENGINE_BUILT_FILE(AUDIO_TOOL_FILE), "tone " + mWork + "/x.wav --sequence " + mWork + "/bad.timing", mWork + "/tone");
    EXPECT_EQ(bad.mStatus, 1);
    EXPECT_EQ(bad.mErrors.rfind(mWork + "/bad.timing:2: a timing holds only burst and silence statements", 0),
              0u)
        << bad.mErrors;
    EXPECT_FALSE(std::filesystem::exists(mWork + "/x.wav"));
}

// The sample disc's lip-sync data of every language folder is what its
// script makes now: the studio host's welcome line, as long as its sound
// (both made from one syllable timing).
TEST_F(SpeechToolTest, TheDiscsSpeechDataIsTheToolsOutput)
{
    const std::string root = std::string(ENGINE_SOURCE_DIR) + "/";
    // The disc's script runs with ASSET_TOOL naming the built tool and SPEECH_OUT naming mWork, so
    // its output goes to mWork/lipsync/<folder>/speech.bin and the committed files are not
    // touched. All of its output is captured in make.out and shown if the script fails.
    const std::string command = "ASSET_TOOL='" + std::string(ENGINE_BUILT_FILE(ASSET_TOOL_FILE)) + "' SPEECH_OUT='" + mWork + "' '" +
                                root + "disc/source/lipsync/make_speech.sh' >'" + mWork + "/make.out' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << tooltest::readText(mWork + "/make.out");
    for (const char* folder :
         {"English", "French_US", "French_EU", "Spanish_US", "Spanish_EU", "German", "Italian", "Dutch"})
    {
        const std::string committed = tooltest::readText(root + "disc/lipsync/" + folder + "/speech.bin");
        EXPECT_EQ(tooltest::readText(mWork + "/lipsync/" + folder + "/speech.bin"), committed)
            << folder << ": run disc/source/lipsync/make_speech.sh";
        // One line, named as its event, of 96 key frames (3.2 s).
        const std::string name("host_welcome", sizeof "host_welcome");
        ASSERT_GT(committed.size(), name.size() + 2) << folder;
        EXPECT_EQ(committed.substr(0, name.size()), name) << folder;
        EXPECT_EQ(uint8_t(committed[name.size()]) + 255 * uint8_t(committed[name.size() + 1]), 96) << folder;
    }
    // The line's sound: 3.2 s of 16-bit samples at 11,025 a second.
    EXPECT_EQ(tooltest::readText(root + "disc/source/sound/tones/host_welcome.wav").size(), 44u + 2u * 35280u);
}

} // namespace
