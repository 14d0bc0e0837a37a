#include "platform/nand/nand.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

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
