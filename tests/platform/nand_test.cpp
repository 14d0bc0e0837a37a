#include "platform/nand/nand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <pwd.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

class FlashTest : public ::testing::Test
{
protected:
    fs::path mBase;
    fs::path mRoot;

    void SetUp() override
    {
        char pattern[] = "/tmp/nand_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mBase = fs::canonical(pattern);
        mRoot = mBase / "flash";
        NANDSetRootDirectory(mRoot.c_str());
    }

    void TearDown() override
    {
        NANDSetRootDirectory(mRoot.c_str()); // never fall back to the user's directory
        fs::remove_all(mBase);
    }
};

TEST_F(FlashTest, DefaultRootLiesInTheDataDirectory)
{
    const char* old = std::getenv("XDG_DATA_HOME");
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", (mBase / "data").c_str(), 1);
    NANDSetRootDirectory(nullptr);
    EXPECT_EQ(std::string(NANDGetRootDirectory()), (mBase / "data" / "engine" / "nand").string());
    EXPECT_TRUE(fs::is_directory(mBase / "data" / "engine" / "nand"));
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    NANDSetRootDirectory(mRoot.c_str());
    EXPECT_EQ(std::string(NANDGetRootDirectory()), mRoot.string());
}

// Death tests run in a child process, so the environment they change stays
// there.
using FlashDeathTest = FlashTest;

// Without HOME the saves still go to the user's home directory, never to one
// under the working directory.
TEST_F(FlashDeathTest, DefaultRootWithoutHomeIsInTheUsersHomeDirectory)
{
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    const fs::path expected = fs::path(user->pw_dir) / ".local" / "share" / "engine" / "nand";
    for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home"})
    {
        SCOPED_TRACE(home ? home : "unset");
        EXPECT_EXIT(
            {
                // Leaves nothing behind in the user's home that was not there.
                fs::path created = expected;
                while (!fs::exists(created.parent_path()))
                    created = created.parent_path();
                const bool existed = fs::exists(created);
                unsetenv("XDG_DATA_HOME");
                if (home)
                    setenv("HOME", home, 1);
                else
                    unsetenv("HOME");
                if (chdir(mBase.c_str()) != 0)
                    std::exit(2);
                NANDSetRootDirectory(nullptr);
                const std::string root = NANDGetRootDirectory();
                if (!existed)
                    fs::remove_all(created);
                std::fprintf(stderr, "root [%s]\n", root.c_str());
                std::exit(root == fs::weakly_canonical(expected).string() ? 0 : 1);
            },
            testing::ExitedWithCode(0), "root \\[/");
    }
}

// A root that cannot be made is named on standard error, and calls fail.
TEST_F(FlashDeathTest, UnusableDataDirectoryIsRefusedWithAMessageNamingIt)
{
    std::ofstream(mBase / "file") << "not a directory";
    const std::string data = (mBase / "file" / "data").string();
    EXPECT_EXIT(
        {
            setenv("XDG_DATA_HOME", data.c_str(), 1);
            NANDSetRootDirectory(nullptr);
            const bool refused = NANDGetRootDirectory()[0] == '\0';
            NANDFileInfo info;
            const bool failed = NANDCreate("save.dat", 0, 0) == kNandResultFatal &&
                                NANDOpen("save.dat", &info, kNandAccessRead) == kNandResultFatal;
            std::exit(refused && failed ? 0 : 1);
        },
        // The child sets its fixture up afresh, in a folder of its own.
        testing::ExitedWithCode(0), "nand: cannot use /.+/file/data/engine/nand as the flash root: .+\n$");
}

TEST_F(FlashTest, CreateWriteSeekAndRead)
{
    ASSERT_EQ(NANDCreateDir("saves", 3, 0), kNandResultOk);
    ASSERT_EQ(NANDCreate("saves/profile.bin", 0x30, 0), kNandResultOk);
    EXPECT_EQ(NANDCreate("saves/profile.bin", 0x30, 0), kNandResultExists);

    NANDFileInfo file;
    ASSERT_EQ(NANDOpen("saves/profile.bin", &file, kNandAccessReadWrite), kNandResultOk);
    EXPECT_EQ(NANDWrite(&file, "0123456789", 10), 10);
    std::uint32_t value = 0;
    EXPECT_EQ(NANDTell(&file, &value), kNandResultOk);
    EXPECT_EQ(value, 10u);
    EXPECT_EQ(NANDGetLength(&file, &value), kNandResultOk);
    EXPECT_EQ(value, 10u);
    EXPECT_EQ(NANDSeek(&file, -4, kNandSeekEnd), kNandResultOk);
    char text[8] = {};
    EXPECT_EQ(NANDRead(&file, text, 8), 4);
    EXPECT_STREQ(text, "6789");
    EXPECT_EQ(NANDSeek(&file, -100, kNandSeekCur), kNandResultInvalid);
    EXPECT_EQ(NANDClose(&file), kNandResultOk);

    std::uint8_t type = 0;
    EXPECT_EQ(NANDGetType("saves", &type), kNandResultOk);
    EXPECT_EQ(type, kNandTypeDirectory);
    EXPECT_EQ(NANDGetType("saves/profile.bin", &type), kNandResultOk);
    EXPECT_EQ(type, kNandTypeFile);
    EXPECT_TRUE(fs::exists(mRoot / "saves" / "profile.bin"));

    EXPECT_EQ(NANDDelete("saves"), kNandResultOk);
    EXPECT_EQ(NANDGetType("saves/profile.bin", &type), kNandResultNoEntry);
}

TEST_F(FlashTest, AccessKindsAreEnforced)
{
    ASSERT_EQ(NANDCreate("f", 0x30, 0), kNandResultOk);
    NANDFileInfo file;
    ASSERT_EQ(NANDOpen("f", &file, kNandAccessWrite), kNandResultOk);
    char c;
    EXPECT_EQ(NANDRead(&file, &c, 1), kNandResultAccess);
    NANDClose(&file);
    ASSERT_EQ(NANDOpen("f", &file, kNandAccessRead), kNandResultOk);
    EXPECT_EQ(NANDWrite(&file, "x", 1), kNandResultAccess);
    NANDClose(&file);
    EXPECT_EQ(NANDOpen("missing", &file, kNandAccessRead), kNandResultNoEntry);
}

TEST_F(FlashTest, NothingOutsideTheRootCanBeReached)
{
    fs::create_directories(mRoot);
    std::ofstream(mBase / "outside.txt") << "keep";
    fs::create_symlink(mBase, mRoot / "up");
    fs::create_symlink(mBase / "outside.txt", mRoot / "link.txt");
    NANDFileInfo file;
    std::uint8_t type;
    const std::string absolute = (mBase / "outside.txt").string();
    for (const char* path :
         {"../outside.txt", "a/../../outside.txt", "..", absolute.c_str(), "up/outside.txt", "link.txt", ""})
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(NANDOpen(path, &file, kNandAccessReadWrite), kNandResultInvalid);
        EXPECT_EQ(NANDGetType(path, &type), kNandResultInvalid);
        EXPECT_EQ(NANDDelete(path), kNandResultInvalid);
        EXPECT_EQ(NANDCreate(path, 0x30, 0), kNandResultInvalid);
    }
    EXPECT_TRUE(fs::exists(mBase / "outside.txt"));
}

TEST_F(FlashTest, ForcedResultAppliesToTheNextCallOnly)
{
    NANDTestForceResult(-3);
    EXPECT_EQ(NANDCreate("f", 0x30, 0), -3);
    EXPECT_FALSE(fs::exists(mRoot / "f"));
    EXPECT_EQ(NANDCreate("f", 0x30, 0), kNandResultOk);
}

TEST_F(FlashTest, AsyncReadReportsThroughTheCallback)
{
    ASSERT_EQ(NANDCreate("f", 0x30, 0), kNandResultOk);
    NANDFileInfo file;
    ASSERT_EQ(NANDOpen("f", &file, kNandAccessReadWrite), kNandResultOk);
    NANDWrite(&file, "abc", 3);
    NANDSeek(&file, 0, kNandSeekSet);
    static std::int32_t seen;
    static void* seenData;
    NANDCommandBlock block;
    int marker;
    NANDSetUserData(&block, &marker);
    char text[32] = {};
    ASSERT_EQ(NANDReadAsync(
                  &file, text, 32,
                  [](std::int32_t r, NANDCommandBlock* b)
                  {
                      seen = r;
                      seenData = NANDGetUserData(b);
                  },
                  &block),
              kNandResultOk);
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(seenData, &marker);
    EXPECT_STREQ(text, "abc");
    NANDClose(&file);
}

} // namespace
