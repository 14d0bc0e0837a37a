// The console settings file: written with the defaults when absent, values
// read by name, a bad line reported with its default kept.

#include "platform/sc/sc.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

class SettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp fills in the six X's in place, so the template must be a writable array and not
        // a string literal.
        char folder[] = "/tmp/sc_test_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        mFolder = folder;
        // The settings file lies in an engine subfolder that SetUp does not create, so a load from
        // a fresh fixture always finds no file there.
        mPath = mFolder + "/engine/settings";
    }
    // Removes the whole temporary folder, whether it now holds a file, a subfolder or a link;
    // mkdtemp's name has no quote in it, so the single quotes keep it one shell word.
    void TearDown() override { std::system(("rm -rf '" + mFolder + "'").c_str()); }

    void write(const std::string& text)
    {
        // Creates the engine subfolder first, since SetUp leaves it absent; mkdir -p does nothing
        // when it already exists.
        std::system(("mkdir -p '" + mFolder + "/engine'").c_str());
        // The unnamed stream closes at the end of the statement, so the text is on disk before the
        // next load reads it.
        std::ofstream(mPath) << text;
    }
    std::string read() const
    {
        std::ifstream file(mPath);
        std::stringstream text;
        // Copies the whole file through its stream buffer, whatever bytes it holds.
        text << file.rdbuf();
        return text.str();
    }
    // Loads into settings that start from the defaults; returns standard error.
    std::string load(sSCHostSettings& settings, bool& ok)
    {
        // Resetting first means every expectation compares against the defaults, not against what
        // an earlier load in the same test left behind.
        settings = sSCHostSettings();
        ::testing::internal::CaptureStderr();
        // Only this call's standard error is captured, so the returned text is exactly what the
        // loader reported.
        ok = SCHostLoadSettingsFile(mPath.c_str(), settings);
        return ::testing::internal::GetCapturedStderr();
    }

    std::string mFolder;
    std::string mPath;
};

TEST_F(SettingsFileTest, AnAbsentFileIsWrittenWithTheDefaultsAndReadsBackAsThem)
{
    sSCHostSettings settings;
    bool ok = false;
    // An absent file is not an error: nothing is printed, and the call succeeds after writing the
    // defaults.
    EXPECT_EQ(load(settings, ok), "");
    EXPECT_TRUE(ok);
    // The written file is checked only by substring, so its comments and its order may vary as
    // long as each default appears as a key = value line.
    const std::string text = read();
    for (const char* line :
         {"language = English", "aspect = 4:3", "progressive = off", "eurgb60 = off", "sound = stereo"})
        EXPECT_NE(text.find(line), std::string::npos) << line;

    settings.mLanguage = SC_LANG_DUTCH; // a second load reads the file written
    EXPECT_EQ(load(settings, ok), "");
    EXPECT_EQ(settings.mLanguage, SC_LANG_ENGLISH);
    EXPECT_EQ(settings.mAspectRatio, SC_ASPECT_RATIO_4x3);
    EXPECT_EQ(settings.mProgressiveMode, 0);
    EXPECT_EQ(settings.mEuRgb60Mode, 0);
    EXPECT_EQ(settings.mSoundMode, SC_SOUND_MODE_STEREO);
}

TEST_F(SettingsFileTest, ValuesAreReadByName)
{
    // One file exercises a comment line, no blanks around '=', leading and trailing blanks, a
    // comment after a value and an empty line; none of these may be reported.
    write("# mine\nlanguage = French\n  aspect=16:9  \nprogressive = on # component cable\neurgb60 = on\n"
          "\nsound = surround\n");
    sSCHostSettings settings;
    bool ok = false;
    EXPECT_EQ(load(settings, ok), "");
    EXPECT_EQ(settings.mLanguage, SC_LANG_FRENCH);
    EXPECT_EQ(settings.mAspectRatio, SC_ASPECT_RATIO_16x9);
    EXPECT_EQ(settings.mProgressiveMode, 1);
    EXPECT_EQ(settings.mEuRgb60Mode, 1);
    EXPECT_EQ(settings.mSoundMode, SC_SOUND_MODE_SURROUND);
}

TEST_F(SettingsFileTest, EachBadLineIsReportedOnceAndKeepsItsDefault)
{
    const struct
    {
        const char* line;
        const char* message;
    } cases[] = {
        {"aspect = 5:4", ":2: \"5:4\" is no value of aspect (4:3, 16:9); keeping the default\n"},
        {"language = Klingon", ":2: \"Klingon\" is no value of language"},
        {"colour = blue", ":2: unknown setting \"colour\"; keeping the default\n"},
        {"progressive", ":2: expected \"key = value\"; keeping the default\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        // The file is rewritten for each case, so no case sees another case's bad line.
        write(std::string("sound = mono\n") + c.line + "\n");
        sSCHostSettings settings;
        bool ok = false;
        const std::string errors = load(settings, ok);
        EXPECT_TRUE(ok);
        // rfind with position 0 can match only at the start, so the report must begin with
        // "settings: " followed by the file's path.
        EXPECT_EQ(errors.rfind("settings: " + mPath, 0), 0u) << errors;
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        // The first newline being the last character means the report is exactly one line.
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
        EXPECT_EQ(settings.mSoundMode, SC_SOUND_MODE_MONO); // the good line still counts
        // The rejected line's field stays at its default, and the fields never named stay at
        // theirs.
        EXPECT_EQ(settings.mLanguage, SC_LANG_ENGLISH);
        EXPECT_EQ(settings.mAspectRatio, SC_ASPECT_RATIO_4x3);
    }
}

TEST_F(SettingsFileTest, AFileThatCanNeitherBeReadNorWrittenIsReported)
{
    // Writing an empty file makes settings a regular file, so a path beneath it can neither be
    // opened nor have its folder created.
    write("");
    const std::string blocked = mFolder + "/engine/settings/inside"; // below a file
    sSCHostSettings settings;
    ::testing::internal::CaptureStderr();
    // Called directly and not through load, because the failed return is what is checked and the
    // settings need no reset.
    EXPECT_FALSE(SCHostLoadSettingsFile(blocked.c_str(), settings));
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("settings: cannot read or create " + blocked), std::string::npos) << errors;
}

// The file is untrusted text: whatever it holds, the reader ends, keeps the
// defaults for what it cannot use and says so once, naming the file and,
// where there is one, the line.
TEST_F(SettingsFileTest, AnyFileEndsWithOneReportAndTheDefaults)
{
    // A line far longer than the 255 bytes named in the report, to check that the reader gets
    // through it and reports its length.
    const std::string longLine(500000, 'x');
    std::string garbage;
    // The multiplier is odd, so each run of 256 values of i gives every byte value once: 4096
    // bytes that include every control byte.
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 7919 + 13) % 256);
    // The NUL cases pass the length 32 so the string keeps the NUL and the bytes after it; the 10
    // MB case is the 13 bytes of its first line plus 10 << 20 = 10485760, which gives the 10485773
    // in its report.
    const struct
    {
        const char* name;
        std::string text;   // written as the file, unless `link` is set
        const char* link;   // the file is a symbolic link to this
        const char* report; // expected in the one line; null: no report
        bool sound;         // "sound = mono" on the first line still counts
    } cases[] = {
        {"empty file", "", nullptr, nullptr, false},
        {"CRLF lines", "sound = mono\r\nlanguage = German\r\n", nullptr, nullptr, true},
        {"NUL at a line's start", std::string("sound = mono\n\0language = German\n", 32), nullptr,
         " holds the control byte \\x00 on line 2: not a settings file; using the defaults", false},
        {"NUL inside a line", std::string("sound = mono\nlang\0uage = German\n", 32), nullptr,
         " holds the control byte \\x00 on line 2", false},
        {"a 500,000-byte line", "sound = mono\n" + longLine + "\n", nullptr,
         ":2: a line of 500000 bytes, longer than any setting (255); keeping the default", true},
        {"a 10 MB file", "sound = mono\n" + std::string(10 << 20, '#'), nullptr,
         " is 10485773 bytes, more than a settings file holds (1048576); using the defaults", false},
        {"binary garbage", garbage, nullptr, " holds the control byte ", false},
        {"a file that never ends", "", "/dev/zero", " is not a regular file", false},
        {"a dangling link", "", "/nonexistent/settings",
         " is a link to /nonexistent/settings, which does not exist", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Removing the subfolder clears the previous case's file or link; symlink fails when the
        // path already exists.
        std::system(("rm -rf '" + mFolder + "/engine'").c_str());
        if (c.link != nullptr)
        {
            std::system(("mkdir -p '" + mFolder + "/engine'").c_str());
            // The link is made here and not through write, which would write through the link to
            // its target.
            ASSERT_EQ(symlink(c.link, mPath.c_str()), 0);
        }
        else
        {
            write(c.text);
        }
        sSCHostSettings settings;
        bool ok = false;
        const std::string errors = load(settings, ok);
        if (c.report == nullptr)
        {
            // No report is expected, so standard error must be empty.
            EXPECT_EQ(errors, "");
        }
        else
        {
            EXPECT_EQ(errors.rfind("settings: " + mPath, 0), 0u) << errors;
            EXPECT_NE(errors.find(c.report), std::string::npos) << errors;
            EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
        }
        // Cases whose report names a line keep the good first line; cases that reject the whole
        // file use the defaults for all of it.
        EXPECT_EQ(settings.mSoundMode, c.sound ? SC_SOUND_MODE_MONO : SC_SOUND_MODE_STEREO);
        // German is expected only in the CRLF case, the one case where both lines are read and
        // nothing is reported.
        EXPECT_EQ(settings.mLanguage, c.sound && c.report == nullptr ? SC_LANG_GERMAN : SC_LANG_ENGLISH);
        struct stat status;
        // For a link, lstat checks that the path is still a link, so the loader did not replace it
        // with a freshly written defaults file.
        if (c.link != nullptr) {
            EXPECT_TRUE(lstat(mPath.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) << "the link is kept";
        }
    }
}

TEST_F(SettingsFileTest, ManyBadLinesAreReportedFiveAndACount)
{
    std::string text;
    for (int i = 0; i < 8; ++i)
        text += "colour = blue\n";
    write(text);
    sSCHostSettings settings;
    bool ok = false;
    const std::string errors = load(settings, ok);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 6) << errors;
    EXPECT_NE(errors.find(":5: unknown setting \"colour\""), std::string::npos) << errors;
    EXPECT_EQ(errors.find(":6: "), std::string::npos) << errors;
    EXPECT_NE(errors.find(": 3 more lines not understood"), std::string::npos) << errors;
}

TEST_F(SettingsFileTest, ControlCharactersOfAValueAreQuoted)
{
    write("language = Eng\tlish\x7f\n");
    sSCHostSettings settings;
    bool ok = false;
    const std::string errors = load(settings, ok);
    EXPECT_NE(errors.find("control byte \\x7f on line 1"), std::string::npos) << errors;
    write("language = Eng\tlish\n");
    const std::string tab = load(settings, ok);
    EXPECT_NE(tab.find("\"Eng\\tlish\" is no value of language"), std::string::npos) << tab;
}

TEST(SettingsTest, ValuesSetByCallsAreAnswered)
{
    sSCHostSettings settings;
    settings.mLanguage = SC_LANG_ITALIAN;
    settings.mAspectRatio = SC_ASPECT_RATIO_16x9;
    settings.mEuRgb60Mode = 1;
    // SCHostSetSettings replaces the values the SC getters answer with; fields left unset keep
    // their defaults, so progressive answers 0 and sound answers stereo.
    SCHostSetSettings(settings);
    EXPECT_EQ(SCGetLanguage(), SC_LANG_ITALIAN);
    EXPECT_EQ(SCGetAspectRatio(), SC_ASPECT_RATIO_16x9);
    EXPECT_EQ(SCGetEuRgb60Mode(), 1);
    EXPECT_EQ(SCGetProgressiveMode(), 0);
    EXPECT_EQ(SCGetSoundMode(), SC_SOUND_MODE_STEREO);
    // Restoring the defaults keeps this test's values from reaching later tests in the same
    // process.
    SCHostSetSettings(sSCHostSettings());
}

} // namespace
