// The sound authoring tool, run as a user runs it: the disc's sound is its
// output, renders are heard and repeat, tones repeat, and mistakes in a
// description are reported by line with nothing left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/tools/tool_run.h"

namespace
{

const std::string kTool = ENGINE_BUILT_FILE(AUDIO_TOOL_FILE);

std::string sourceRoot()
{
    // Paths are joined straight onto this, so it ends with a slash.
    return std::string(ENGINE_SOURCE_DIR) + "/";
}

// Each test works in a fresh folder made by mkdtemp and removes it afterwards, so tests running at
// once never share files and nothing stays behind.
class AudioToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array.
        char path[] = "/tmp/audio_tool_test_XXXXXX";
        ASSERT_NE(mkdtemp(path), nullptr);
        mWork = path;
    }
    void TearDown() override
    {
        // The error_code overload of remove_all reports a failure through that code instead of
        // throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(mWork, ignored);
    }
    tooltest::sRun run(const std::string& arguments)
    {
        return tooltest::runTool(kTool, arguments, mWork + "/run");
    }
    void write(const std::string& name, const std::string& text)
    {
        // The stream is a temporary, so the file is overwritten and closed before the next
        // statement runs. The description cases rewrite d.txt this way on every pass.
        std::ofstream(mWork + "/" + name) << text;
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(mWork + "/" + name); }

    std::string mWork;
};

// Root mean square of a 16-bit WAV's samples, full scale 1.
double rmsOf(const std::string& wav)
{
    const std::string bytes = tooltest::readText(wav);
    // A file no longer than the 44-byte header has no samples, and returning 0 here also avoids
    // dividing by a zero count.
    if (bytes.size() <= 44)
        return 0;
    double squares = 0;
    // Samples are read from byte 44 on, two bytes each in the host's byte order, with every
    // channel counted together. An odd last byte is dropped.
    const size_t count = (bytes.size() - 44) / 2;
    for (size_t i = 0; i < count; ++i)
    {
        int16_t v;
        std::memcpy(&v, bytes.data() + 44 + 2 * i, 2);
        squares += double(v) * v;
    }
    // Dividing by 32768 maps the most negative sample, -32768, to 1.
    return std::sqrt(squares / count) / 32768.0;
}

// make_sound.sh runs with the tool path and both output folders pointed into the work folder, and
// its combined output is kept for the failure message. Its tones and sound files must then match
// the committed ones byte for byte.
TEST_F(AudioToolTest, TheDiscsSoundIsTheToolsOutput)
{
    const std::string script = sourceRoot() + "disc/source/sound/make_sound.sh";
    const std::string command = "AUDIO_TOOL='" + kTool + "' TONES_OUT='" + mWork + "/tones' SOUND_OUT='" + mWork +
                                "/sound' '" + script + "' >'" + mWork + "/make.out' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << tooltest::readText(mWork + "/make.out");
    for (const char* tone : {"beep.wav", "hum.ogg", "theme1.ogg", "theme2.ogg", "voice.wav", "host_welcome.wav",
                             "round1.ogg", "round2.ogg", "round3.ogg", "round4.ogg", "cluck.wav"})
        EXPECT_EQ(tooltest::readText(mWork + "/tones/" + tone),
                  tooltest::readText(sourceRoot() + "disc/source/sound/tones/" + tone))
            << tone << ": run disc/source/sound/make_sound.sh";
    std::vector<std::string> files = {"sample.fev",     "sampleSfx.fsb",      "sampleLoops.fsb",
                                      "moonvMusic.fev", "moonvMusicBank.fsb", "herdingMusicBank.fsb",
                                      "herding.fev",    "herdingSfx.fsb"};
    // The voice project of every language folder of the disc's appConfig.lua.
    for (const char* folder :
         {"English", "French_US", "French_EU", "Spanish_US", "Spanish_EU", "German", "Italian", "Dutch"})
        for (const char* name : {"/voice.fev", "/voiceBank.fsb"})
            files.push_back(folder + std::string(name));
    for (const std::string& file : files)
    {
        const std::string committed = tooltest::readText(sourceRoot() + "disc/Sound/Wii/" + file);
        // A committed file must have content, so the comparison below cannot pass on two empty
        // texts.
        EXPECT_FALSE(committed.empty()) << file;
        EXPECT_EQ(tooltest::readText(mWork + "/sound/" + file), committed)
            << file << ": run disc/source/sound/make_sound.sh";
    }
}

TEST_F(AudioToolTest, RenderingTheDiscsEventsIsHeardAndTheSameEveryTime)
{
    const std::string project = sourceRoot() + "disc/Sound/Wii/sample.fev";
    // The same two events are rendered into two different files. Both renders must succeed, the
    // first must be audible, and the two must be identical.
    for (const char* out : {"one.wav", "two.wav"})
    {
        const tooltest::sRun r =
            run("render " + project + " -o " + mWork + "/" + out + " --seconds 1.5 sample/menu/buttons/click sample/world/hum");
        ASSERT_EQ(r.mStatus, 0) << r.mErrors;
    }
    EXPECT_GT(rmsOf(mWork + "/one.wav"), 0.01);
    EXPECT_EQ(tooltest::readText(mWork + "/one.wav"), tooltest::readText(mWork + "/two.wav"));
    // 1.5 seconds gives 72000 frames, which is 48000 a second, at four bytes a frame after the
    // 44-byte header.
    EXPECT_EQ(tooltest::readText(mWork + "/one.wav").size(), 44u + 72000u * 4);
    // The music project's cue through its streamed bank.
    const tooltest::sRun music = run("render " + sourceRoot() + "disc/Sound/Wii/moonvMusic.fev -o " + mWork +
                                     "/music.wav --seconds 2 --cue title");
    ASSERT_EQ(music.mStatus, 0) << music.mErrors;
    EXPECT_GT(rmsOf(mWork + "/music.wav"), 0.01);
    const tooltest::sRun round = run("render " + sourceRoot() + "disc/Sound/Wii/moonvMusic.fev -o " + mWork +
                                     "/round.wav --seconds 2 --cue herding");
    ASSERT_EQ(round.mStatus, 0) << round.mErrors;
    EXPECT_GT(rmsOf(mWork + "/round.wav"), 0.01);
    const tooltest::sRun cluck = run("render " + sourceRoot() + "disc/Sound/Wii/herding.fev -o " + mWork +
                                     "/cluck.wav --seconds 0.5 herding/coop/penned");
    ASSERT_EQ(cluck.mStatus, 0) << cluck.mErrors;
    EXPECT_GT(rmsOf(mWork + "/cluck.wav"), 0.01);
    // An event the project lacks: exit 1, nothing written.
    const tooltest::sRun missing = run("render " + project + " -o " + mWork + "/none.wav sample/menu/nothing");
    EXPECT_EQ(missing.mStatus, 1);
    EXPECT_NE(missing.mErrors.find("event \"sample/menu/nothing\": No event at that path."), std::string::npos)
        << missing.mErrors;
    // Neither the output nor a .partial file beside it may remain after the failure.
    EXPECT_FALSE(exists("none.wav"));
    EXPECT_FALSE(exists("none.wav.partial"));
}

TEST_F(AudioToolTest, TonesRepeatByteForByte)
{
    // Two noise tones made from the same arguments must be the same bytes, and each file must
    // begin with the Ogg page marker OggS.
    for (const char* out : {"a.ogg", "b.ogg"})
        ASSERT_EQ(run("tone " + mWork + "/" + out + " --shape noise --seconds 0.5 --rate 22050").mStatus, 0);
    EXPECT_EQ(tooltest::readText(mWork + "/a.ogg"), tooltest::readText(mWork + "/b.ogg"));
    EXPECT_EQ(tooltest::readText(mWork + "/a.ogg").rfind("OggS", 0), 0u);
    ASSERT_EQ(run("tone " + mWork + "/square.wav --shape square --frequency 1000 --seconds 0.01 --amplitude 1")
                  .mStatus,
              0);
    const std::string wav = tooltest::readText(mWork + "/square.wav");
    // 0.01 seconds gives 480 two-byte samples, which is 48000 a second in one channel. At
    // amplitude 1 the square starts at the full positive value 32767.
    ASSERT_EQ(wav.size(), 44u + 480u * 2);
    int16_t first;
    std::memcpy(&first, wav.data() + 44, 2);
    EXPECT_EQ(first, 32767);
    // An .mp3 output, an unknown shape and three channels are each command-line mistakes, giving
    // exit status 2.
    EXPECT_EQ(run("tone " + mWork + "/x.mp3").mStatus, 2);
    EXPECT_EQ(run("tone " + mWork + "/x.wav --shape saw").mStatus, 2);
    EXPECT_EQ(run("tone " + mWork + "/x.wav --channels 3").mStatus, 2);
}

TEST_F(AudioToolTest, ADescriptionsMistakesAreReportedByLineWithNothingLeft)
{
    // The descriptions read t.wav as sample t, so that file is made first.
    ASSERT_EQ(run("tone " + mWork + "/t.wav --seconds 0.1").mStatus, 0);
    const std::string bank = "bank b {\n  sample t t.wav\n}\nsound s {\n  wave b t\n}\n";
    const struct
    {
        const char* what;
        std::string text;
        const char* error;
    } cases[] = {
        {"unknown statement", "bank b {\n  sample t t.wav\n}\nfrobnicate x\n", ":4: \"frobnicate\" is no statement"},
        {"unclosed block", bank + "group g {\n", ":7: this block is not closed"},
        {"stray brace", "}\n", ":1: \"}\" closes no block"},
        {"missing sample file", "bank b {\n  sample t missing.wav\n}\n", ":2: cannot read"},
        {"unknown sound", bank + "group g {\n  event e {\n    layer nothing\n  }\n}\n", ":9: no sound named \"nothing\""},
        {"unknown category", bank + "group g {\n  event e category vo {\n    layer s\n  }\n}\n",
         ":8: no category named \"vo\""},
        {"unknown sample", "bank b {\n  sample t t.wav\n}\nsound s {\n  wave b u\n}\n",
         ":5: bank \"b\" has no sample named \"u\""},
        {"two events of a name", bank + "group g {\n  event e\n  event e\n}\n", ":9: a second event named \"e\""},
        {"no instance", bank + "group g {\n  event e instances 0\n}\n", ":8: an event needs at least one instance"},
        {"bad number", "reverb r {\n  decayTime long\n}\n", ":2: \"long\" is not a number"},
        {"theme before its segment", "theme 1 7\n", ":1: no segment 7"},
        {"version too new", "version 0x003B0000\n", "version 0x003B0000 is outside 0x00070000 to 0x003A0000"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        write("d.txt", c.text);
        const tooltest::sRun r = run("project " + mWork + "/d.txt -o " + mWork + "/d.fev");
        EXPECT_EQ(r.mStatus, 1);
        // Line-numbered errors follow the path directly as path:line:, while others follow it as
        // path: and then the message. The expected prefix therefore depends on whether the error
        // begins with a colon.
        EXPECT_NE(r.mErrors.find(mWork + "/d.txt" + (c.error[0] == ':' ? "" : ": ")), std::string::npos)
            << r.mErrors;
        EXPECT_NE(r.mErrors.find(c.error), std::string::npos) << r.mErrors;
        // A refused description writes neither the project nor its bank file b.fsb.
        EXPECT_FALSE(exists("d.fev"));
        EXPECT_FALSE(exists("b.fsb"));
    }
    // The same description without the mistake is written, with its bank beside it.
    write("d.txt", bank + "group g {\n  event e {\n    layer s\n  }\n}\n");
    const tooltest::sRun r = run("project " + mWork + "/d.txt -o " + mWork + "/d.fev --version 0x00190000");
    EXPECT_EQ(r.mStatus, 0) << r.mErrors;
    EXPECT_TRUE(exists("d.fev"));
    EXPECT_TRUE(exists("b.fsb"));
    EXPECT_NE(r.mOutput.find("version 0x00190000"), std::string::npos) << r.mOutput;
    // Running project without -o is a command-line mistake, giving status 2.
    EXPECT_EQ(run("project " + mWork + "/d.txt").mStatus, 2);
}

} // namespace
