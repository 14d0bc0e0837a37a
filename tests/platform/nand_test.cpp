/*
 * Tests the flash storage layer against a real host folder. Each test gets a fresh temporary
 * folder from mkdtemp and sets its "flash" subfolder as the root. Relative flash paths lead to a
 * fixed home directory below that root. The tests cover how paths are kept inside the root, how
 * writes reach the host file only at close through a ".nandtmp" temporary, how forked children
 * killed or exiting early leave the old or whole new file, and how room checks work against limits
 * set with NANDHostSetFlashLimit. Queued answers from NANDTestQueueResult and related calls
 * replace real results for one call each. The helpers contents and folder read the host folder
 * directly, so each result is checked on disk as well as through the calls.
 */
#include "platform/nand/nand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

// Each test gets its own temporary folder, and the root is set before NANDTestReset and again
// before teardown, so no call ever resolves against a previous test's root.
class FlashTest : public ::testing::Test
{
protected:
    // The mkdtemp folder itself. TearDown removes it whole, root and all.
    fs::path mBase;
    fs::path mRoot;
    fs::path mHome; // where relative flash paths lead

    // mkdtemp needs a writable buffer ending in XXXXXX, and pattern.data() gives one. canonical
    // resolves any symlinks in the temporary path, so mRoot compares equal to the string
    // NANDGetRootDirectory reports (as checked at the start of the path test).
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "nand_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        mBase = fs::canonical(pattern);
        mRoot = mBase / "flash";
        // The test of relative paths expects NANDGetHomeDir to report exactly this path below the
        // root.
        mHome = mRoot / "title" / "00010000" / "4d4f4f56" / "data";
        NANDSetRootDirectory(mRoot.c_str());
        NANDTestReset();
    }

    void TearDown() override
    {
        NANDSetRootDirectory(mRoot.c_str()); // never fall back to the user's directory
        NANDTestReset();
        // Removing the base after the reset means no open handle or temporary from the test
        // outlives its folder.
        fs::remove_all(mBase);
    }

    // The bytes of a file in the home directory, as the host holds them.
    std::string contents(const char* name) const
    {
        // A name that is absent, or not yet put in place, gives an empty string: the stream fails
        // to open, so the iterator starts at its end.
        std::ifstream in(mHome / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The home directory's entries, sorted, each temporary as "temporary".
    std::vector<std::string> folder() const
    {
        std::vector<std::string> found;
        // A temporary is recognised only by its ".nandtmp" extension, and its whole name is
        // replaced, so tests compare against a fixed list.
        for (const auto& entry : fs::directory_iterator(mHome))
            found.push_back(entry.path().extension() == ".nandtmp" ? "temporary"
                                                                   : entry.path().filename().string());
        // directory_iterator gives no set order, so the entries are sorted before comparing.
        std::sort(found.begin(), found.end());
        return found;
    }
};

TEST_F(FlashTest, DefaultRootLiesInTheDataDirectory)
{
    // The value is copied because setenv may invalidate the pointer getenv returned.
    const char* old = std::getenv("XDG_DATA_HOME");
    std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", (mBase / "data").c_str(), 1);
    NANDSetRootDirectory(nullptr);
    // With XDG_DATA_HOME set, a null root leads to engine/nand below it, and that folder is
    // created at once.
    EXPECT_EQ(std::string(NANDGetRootDirectory()), (mBase / "data" / "engine" / "nand").string());
    EXPECT_TRUE(fs::is_directory(mBase / "data" / "engine" / "nand"));
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
    // Setting mRoot back after restoring the environment leaves the fixture's root in force for
    // teardown.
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
    // The expected root comes from the password database, not from HOME. So an unset, empty or
    // relative HOME must all lead to the same place.
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    const fs::path expected = fs::path(user->pw_dir) / ".local" / "share" / "engine" / "nand";
    // The null case stands for HOME being unset.
    for (const char* home : {static_cast<const char*>(nullptr), "", "relative/home"})
    {
        SCOPED_TRACE(home ? home : "unset");
        // The child exits 0 only when the root matches the expected path after weakly_canonical.
        // The "root [/" pattern also requires the printed root to be absolute. The child finds the
        // highest missing ancestor first, so it can remove what the call created.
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
    // A plain file at mBase/file means no folder below it can ever be made, so the data directory
    // below it is unusable.
    std::ofstream(mBase / "file") << "not a directory";
    const std::string data = (mBase / "file" / "data").string();
    // The child passes only when the reported root is empty and both NANDCreate and NANDOpen fail
    // with kNandResultFatal.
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
        // The child process runs the fixture again, in a temporary folder of
        // its own: the message names that one.
        testing::ExitedWithCode(0),
        "flash: /.+/nand_test_[^/]+/file/data/engine/nand: cannot be the flash root: .+\n$");
}

TEST_F(FlashTest, CreateWriteSeekAndRead)
{
    ASSERT_EQ(NANDCreateDir("saves", 3, 0), kNandResultOk);
    ASSERT_EQ(NANDCreate("saves/profile.bin", 0x30, 0), kNandResultOk);
    // Creating a name that already exists returns kNandResultExists rather than truncating it.
    EXPECT_EQ(NANDCreate("saves/profile.bin", 0x30, 0), kNandResultExists);

    NANDFileInfo file;
    ASSERT_EQ(NANDOpen("saves/profile.bin", &file, kNandAccessReadWrite), kNandResultOk);
    EXPECT_EQ(NANDWrite(&file, "0123456789", 10), 10);
    std::uint32_t value = 0;
    EXPECT_EQ(NANDTell(&file, &value), kNandResultOk);
    EXPECT_EQ(value, 10u);
    EXPECT_EQ(NANDGetLength(&file, &value), kNandResultOk);
    EXPECT_EQ(value, 10u);
    // After writing 10 bytes, a seek of -4 from the end puts the position at 6. A read of 8 then
    // gets only the 4 bytes left, "6789"; the zeroed buffer supplies its terminator.
    EXPECT_EQ(NANDSeek(&file, -4, kNandSeekEnd), kNandResultOk);
    char text[8] = {};
    EXPECT_EQ(NANDRead(&file, text, 8), 4);
    EXPECT_STREQ(text, "6789");
    // The position is 10 after reading to the end, so -100 from the current position would be -90.
    // The seek is refused with kNandResultInvalid.
    EXPECT_EQ(NANDSeek(&file, -100, kNandSeekCur), kNandResultInvalid);
    EXPECT_EQ(NANDClose(&file), kNandResultOk);

    std::uint8_t type = 0;
    EXPECT_EQ(NANDGetType("saves", &type), kNandResultOk);
    EXPECT_EQ(type, kNandTypeDirectory);
    EXPECT_EQ(NANDGetType("saves/profile.bin", &type), kNandResultOk);
    EXPECT_EQ(type, kNandTypeFile);
    EXPECT_TRUE(fs::exists(mHome / "saves" / "profile.bin"));

    // Deleting a directory removes what it holds as well, so the file inside is gone afterwards.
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
    ASSERT_STREQ(NANDGetRootDirectory(), mRoot.c_str());
    std::ofstream(mBase / "outside.txt") << "keep";
    // These three links lead out of the root: a folder link and a file link in the home directory,
    // and a folder link at the root.
    fs::create_symlink(mBase, mHome / "up");
    fs::create_symlink(mBase / "outside.txt", mHome / "link.txt");
    fs::create_symlink(mBase, mRoot / "rootUp");
    NANDFileInfo file;
    std::uint8_t type;
    // A host path is a path below the flash root like any other.
    const std::string absolute = (mBase / "outside.txt").string();
    // Each path goes through NANDOpen, NANDGetType, NANDDelete and NANDCreate, and all four must
    // give the same result. Dot-dot, links that lead outside and the empty path are Invalid. The
    // host's absolute path is only a missing name below the root, so it gives NoEntry.
    const struct
    {
        const char* path;
        std::int32_t result;
    } cases[] = {
        {"../outside.txt", kNandResultInvalid},     {"a/../../outside.txt", kNandResultInvalid},
        {"..", kNandResultInvalid},                 {"/../outside.txt", kNandResultInvalid},
        {"up/outside.txt", kNandResultInvalid},     {"link.txt", kNandResultInvalid},
        {"/rootUp/outside.txt", kNandResultInvalid}, {"", kNandResultInvalid},
        {absolute.c_str(), kNandResultNoEntry},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(NANDOpen(c.path, &file, kNandAccessReadWrite), c.result);
        EXPECT_EQ(NANDGetType(c.path, &type), c.result);
        EXPECT_EQ(NANDDelete(c.path), c.result);
        EXPECT_EQ(NANDCreate(c.path, 0x30, 0), c.result);
    }
    // The outside file survives every NANDDelete attempt.
    EXPECT_TRUE(fs::exists(mBase / "outside.txt"));
}

TEST_F(FlashTest, RelativePathsLeadToTheHomeDirectoryAndAbsoluteOnesFromTheRoot)
{
    // The buffer is kNandMaxPath long, the size NANDGetHomeDir is given room for here.
    char home[kNandMaxPath] = {};
    ASSERT_EQ(NANDGetHomeDir(home), kNandResultOk);
    EXPECT_STREQ(home, "/title/00010000/4d4f4f56/data");
    // A created file's name appears at its first close after opening it for
    // writing.
    auto make = [](const char* path)
    {
        NANDFileInfo file;
        return NANDCreate(path, 0x30, 0) == kNandResultOk &&
               NANDOpen(path, &file, kNandAccessWrite) == kNandResultOk && NANDClose(&file) == kNandResultOk;
    };
    ASSERT_TRUE(make("relative.bin"));
    EXPECT_TRUE(fs::exists(mHome / "relative.bin"));
    // Joining the reported home path with a name gives an absolute flash path to the same file a
    // relative name reached.
    const std::string absolute = std::string(home) + "/relative.bin";
    std::uint8_t type = 0;
    EXPECT_EQ(NANDGetType(absolute.c_str(), &type), kNandResultOk);
    // A leading slash starts from the root, so "/top.bin" lands directly in mRoot.
    EXPECT_TRUE(make("/top.bin"));
    EXPECT_TRUE(fs::exists(mRoot / "top.bin"));
}

TEST_F(FlashTest, QueuedAnswersApplyToTheirCallsInOrder)
{
    // An answer queued for kNandCallAny is used by the next call of any kind. That NANDCreate
    // returns -3 without creating anything, and the answer is then used up, so the next NANDCreate
    // works.
    NANDTestQueueResult(kNandCallAny, -3);
    EXPECT_EQ(NANDCreate("f", 0x30, 0), -3);
    EXPECT_FALSE(fs::exists(mHome / "f"));
    EXPECT_EQ(NANDCreate("f", 0x30, 0), kNandResultOk);

    // Two -2 answers queued for deletes only. NANDGetStatus is not affected, the next two
    // NANDDelete calls each take one, and the third really deletes.
    NANDTestQueueResult(kNandCallDelete, -2, 2);
    NANDStatus status;
    EXPECT_EQ(NANDGetStatus("f", &status), kNandResultOk); // another call's queue
    EXPECT_EQ(NANDDelete("f"), -2);
    EXPECT_EQ(NANDDelete("f"), -2);
    EXPECT_EQ(NANDDelete("f"), kNandResultOk);

    ASSERT_EQ(NANDCreate("g", 0x30, 0), kNandResultOk);
    NANDFileInfo file;
    ASSERT_EQ(NANDOpen("g", &file, kNandAccessReadWrite), kNandResultOk);
    ASSERT_EQ(NANDWrite(&file, "0123456789", 10), 10);
    NANDClose(&file);
    ASSERT_EQ(NANDOpen("g", &file, kNandAccessRead), kNandResultOk);
    // A short read of 4 on a 10-byte request gives 10 - 4 = 6 bytes: "012345".
    NANDTestQueueShort(kNandCallRead, 4);
    char text[16] = {};
    EXPECT_EQ(NANDRead(&file, text, 10), 6);
    EXPECT_STREQ(text, "012345");
    NANDClose(&file);
}

// The home directory's four folders are entries of the root; a file takes its
// size in whole blocks. Besides the files asked for, a check asks room for one
// rewrite's copy, with an entry: as big as the files asked for or as the
// largest file the flash holds, whichever is bigger. So a check of nothing
// fits an empty flash, and over a file asks for the room to rewrite it.
TEST_F(FlashTest, CheckMeasuresTheHostsFreeRoomWithinTheLimitOrAQueuedAnswer)
{
    // The answer starts at 99 so the test sees NANDCheck overwrite it.
    std::uint32_t answer = 99;
    // Without limits, 34 blocks and 2 entries fit in the temporary folder's free room.
    EXPECT_EQ(NANDCheck(34, 2, &answer), kNandResultOk);
    EXPECT_EQ(answer, 0u);
    // 64 TiB: more than any host folder has free.
    EXPECT_EQ(NANDCheck(0xFFFFFFFFu, 1, &answer), kNandResultOk);
    EXPECT_EQ(answer, kNandCheckHomeBlocks);
    // Limit of 0 blocks and 4 entries: the flash holds no file yet, so a check of nothing needs no
    // copy and fits.
    NANDHostSetFlashLimit(0, 4);
    EXPECT_EQ(NANDCheck(0, 0, &answer), kNandResultOk);
    EXPECT_EQ(answer, 0u);
    // Passing -1 for both lifts the limits again.
    NANDHostSetFlashLimit(-1, -1);

    ASSERT_EQ(NANDCreate("a", 0x30, 0), kNandResultOk);
    NANDFileInfo file;
    ASSERT_EQ(NANDOpen("a", &file, kNandAccessReadWrite), kNandResultOk);
    // One byte past two whole blocks, so the file takes 3 blocks.
    const std::vector<char> bytes(2 * kNandBlockSize + 1, 'a');
    ASSERT_EQ(NANDWrite(&file, bytes.data(), std::uint32_t(bytes.size())), std::int32_t(bytes.size()));
    ASSERT_EQ(NANDClose(&file), kNandResultOk);
    // Worked example for {71, -1, 34, 2}: blocks needed are 3 held + 34 asked + a copy of max(34,
    // 3) = 71, so 71 fits and 70 is short. Entries needed are 5 held + 2 asked + 1 for the copy =
    // 8. For {6, -1, 0, 1}: 3 + 0 + max(0, 3) = 6 fits.
    const struct
    {
        std::int64_t limitBlocks, limitEntries;
        std::uint32_t blocks, entries, answer;
    } cases[] = {
        // The file holds 3 blocks and the root 5 entries.
        {71, -1, 34, 2, 0},
        {70, -1, 34, 2, kNandCheckHomeBlocks},
        {-1, 8, 34, 2, 0},
        {-1, 7, 34, 2, kNandCheckHomeInodes},
        {10, 5, 34, 2, kNandCheckHomeBlocks | kNandCheckHomeInodes},
        // Nothing new: the file's copy.
        {6, 6, 0, 0, 0},
        {5, -1, 0, 0, kNandCheckHomeBlocks},
        {-1, 5, 0, 0, kNandCheckHomeInodes},
        // Fewer blocks than the file's: its copy is the bigger.
        {7, 7, 1, 1, 0},
        {6, -1, 1, 1, kNandCheckHomeBlocks},
        {6, -1, 0, 1, 0},
        {-1, 6, 0, 1, kNandCheckHomeInodes},
        // More: theirs.
        {11, -1, 4, 0, 0},
        {10, -1, 4, 0, kNandCheckHomeBlocks},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.limitBlocks) + " " + std::to_string(c.limitEntries) + ": " +
                     std::to_string(c.blocks) + " " + std::to_string(c.entries));
        // Every case sets its own limits, and stderr is captured so that a message appears exactly
        // when some part of the answer is short.
        NANDHostSetFlashLimit(c.limitBlocks, c.limitEntries);
        testing::internal::CaptureStderr();
        EXPECT_EQ(NANDCheck(c.blocks, c.entries, &answer), kNandResultOk);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(said.empty(), c.answer == 0) << said;
    }
    // What is short is said in a line for each, naming the file whose copy
    // does not fit.
    NANDHostSetFlashLimit(5, 5);
    testing::internal::CaptureStderr();
    NANDCheck(0, 0, &answer);
    // Limit of 5 blocks: the file uses 3, so 2 are free against its 3-block copy. All 5 entries
    // are used, so there are 0 free for the copy's entry. Blocks and entries each get their own
    // line.
    const std::string flash = "flash: " + mRoot.string() + ": no room for ";
    const std::string limit = " (the flash folder's limit: 5 blocks, 5 entries)\n";
    const std::string blocksShort =
        "a copy to rewrite " + (mHome / "a").string() + " through (3 blocks): 2 free";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              flash + blocksShort + limit + flash + "a copy's file entry: 0 free" + limit);
    // A queued check answer replaces the measured one while the call itself returns OK. A queued
    // result for kNandCallCheck changes the return value instead (-64).
    NANDTestQueueCheckAnswer(kNandCheckSystemBlocks);
    EXPECT_EQ(NANDCheck(1, 1, &answer), kNandResultOk);
    EXPECT_EQ(answer, kNandCheckSystemBlocks);
    NANDTestQueueResult(kNandCallCheck, -64);
    EXPECT_EQ(NANDCheck(1, 1, &answer), -64);
}

TEST_F(FlashTest, BannerHeadHoldsFlagsAndBigEndianTexts)
{
    // Static storage keeps the banner off the stack. Filling it with 0xAB shows any byte
    // NANDInitBanner leaves unwritten.
    static NANDBanner banner;
    std::memset(&banner, 0xAB, sizeof banner);
    NANDInitBanner(&banner, 0x10, u"Title \u00e9", u" ");
    EXPECT_EQ(std::memcmp(banner.head, "WIBN", 4), 0);
    // The flags value 0x10 is stored as four big-endian bytes.
    const std::uint8_t flags[] = {0, 0, 0, 0x10};
    EXPECT_EQ(std::memcmp(banner.head + kNandBannerFlagsOffset, flags, 4), 0);
    // The texts are UTF-16 big-endian: 'T' is 0x0054, so the 0 byte comes first. The comment " "
    // is followed by a zero character, whose low byte sits at offset +3.
    EXPECT_EQ(banner.head[kNandBannerTitleOffset], 0);
    EXPECT_EQ(banner.head[kNandBannerTitleOffset + 1], 'T');
    EXPECT_EQ(banner.head[kNandBannerCommentOffset + 1], ' ');
    EXPECT_EQ(banner.head[kNandBannerCommentOffset + 3], 0);
    // NANDInitBanner clears every texture byte, overwriting the 0xAB fill.
    for (std::uint8_t b : banner.bannerTexture)
        ASSERT_EQ(b, 0);
}

// A file opened for writing keeps its old bytes until it is closed after a
// whole write; a failed write, or a process that never closes, leaves them.
TEST_F(FlashTest, WritesReachTheFileOnlyAtClose)
{
    // Counts the temporaries by their ".nandtmp" extension.
    auto temporaries = [&]
    {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(mHome))
            n += entry.path().extension() == ".nandtmp";
        return n;
    };
    ASSERT_EQ(NANDCreate("s.bin", 0x30, 0), kNandResultOk);
    NANDFileInfo file;
    ASSERT_EQ(NANDOpen("s.bin", &file, kNandAccessReadWrite), kNandResultOk);
    ASSERT_EQ(NANDWrite(&file, "old-bytes!", 10), 10);
    // The created name is not yet in the folder, so contents reports it as empty until the close.
    EXPECT_EQ(contents("s.bin"), "");
    ASSERT_EQ(NANDClose(&file), kNandResultOk);
    EXPECT_EQ(contents("s.bin"), "old-bytes!");

    // Writing the start keeps the rest, as writing in place would.
    ASSERT_EQ(NANDOpen("s.bin", &file, kNandAccessReadWrite), kNandResultOk);
    // Only the first 3 bytes are replaced. The close carries the rest of the old bytes over,
    // giving "NEW-bytes!".
    ASSERT_EQ(NANDWrite(&file, "NEW", 3), 3);
    ASSERT_EQ(NANDClose(&file), kNandResultOk);
    EXPECT_EQ(contents("s.bin"), "NEW-bytes!");

    ASSERT_EQ(NANDOpen("s.bin", &file, kNandAccessReadWrite), kNandResultOk);
    // A short answer of 1 makes the write return 9 of 10. The close then keeps the old bytes and
    // removes the temporary.
    NANDTestQueueShort(kNandCallWrite, 1);
    EXPECT_EQ(NANDWrite(&file, "0123456789", 10), 9);
    EXPECT_EQ(NANDClose(&file), kNandResultOk);
    EXPECT_EQ(contents("s.bin"), "NEW-bytes!");
    EXPECT_EQ(temporaries(), 0);

    // The child writes without closing, and _exit skips all cleanup. The parent then finds the old
    // bytes and one temporary, and its next open of the name removes the temporary.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        NANDFileInfo killed;
        const bool wrote = NANDOpen("s.bin", &killed, kNandAccessReadWrite) == kNandResultOk &&
                           NANDWrite(&killed, "0123456789", 10) == 10;
        _exit(wrote ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(contents("s.bin"), "NEW-bytes!");
    EXPECT_EQ(temporaries(), 1);
    ASSERT_EQ(NANDOpen("s.bin", &file, kNandAccessRead), kNandResultOk);
    EXPECT_EQ(temporaries(), 0);
    NANDClose(&file);
}

TEST_F(FlashTest, ACreatedFileAppearsWhenFirstClosedAfterOpeningForWriting)
{
    ASSERT_EQ(NANDCreate("n.bin", 0x30, 0), kNandResultOk);
    // NANDCreate makes only a temporary, yet status, type and a second create all see the name.
    EXPECT_EQ(folder(), std::vector<std::string>{"temporary"});
    // The calls see the file.
    NANDStatus status;
    std::uint8_t type = 0;
    EXPECT_EQ(NANDGetStatus("n.bin", &status), kNandResultOk);
    EXPECT_EQ(NANDGetType("n.bin", &type), kNandResultOk);
    EXPECT_EQ(type, kNandTypeFile);
    EXPECT_EQ(NANDCreate("n.bin", 0x30, 0), kNandResultExists);
    NANDFileInfo file, second;
    ASSERT_EQ(NANDOpen("n.bin", &file, kNandAccessReadWrite), kNandResultOk);
    // While one handle is open for writing, a second open for writing gets kNandResultBusy.
    EXPECT_EQ(NANDOpen("n.bin", &second, kNandAccessWrite), kNandResultBusy);
    ASSERT_EQ(NANDWrite(&file, "new", 3), 3);
    EXPECT_EQ(folder(), std::vector<std::string>{"temporary"});
    ASSERT_EQ(NANDClose(&file), kNandResultOk);
    EXPECT_EQ(folder(), std::vector<std::string>{"n.bin"});
    std::ifstream in(mHome / "n.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");

    // Closed unwritten it is the empty file made; deleted first, nothing.
    ASSERT_EQ(NANDCreate("empty.bin", 0x30, 0), kNandResultOk);
    ASSERT_EQ(NANDOpen("empty.bin", &file, kNandAccessWrite), kNandResultOk);
    ASSERT_EQ(NANDClose(&file), kNandResultOk);
    // Opened for writing and closed with nothing written, the created file is put in place at size
    // 0.
    EXPECT_EQ(fs::file_size(mHome / "empty.bin"), 0u);
    ASSERT_EQ(NANDCreate("gone.bin", 0x30, 0), kNandResultOk);
    // Deleting before any close removes the temporary, so "gone.bin" is neither seen by the calls
    // nor in the folder.
    EXPECT_EQ(NANDDelete("gone.bin"), kNandResultOk);
    EXPECT_EQ(NANDGetStatus("gone.bin", &status), kNandResultNoEntry);
    EXPECT_EQ(folder(), (std::vector<std::string>{"empty.bin", "n.bin"}));
}

// A write that fails, or that the flash answers from the queue, keeps what
// was written out of the folder at the close: a file in place keeps its old
// bytes, a created one stays as NANDCreate made it (empty, seen by the calls,
// not in the folder) until it is written whole. Writes after a failed one do
// not undo it; after a busy answer, the write made again in full does.
TEST_F(FlashTest, AWriteThatFailedOrWasNotMadeIsNotPutInPlace)
{
    const std::string oldBytes = "old-bytes!";
    const std::string newBytes(2 * kNandBlockSize, 'n');
    const std::uint32_t length = std::uint32_t(newBytes.size());
    const struct
    {
        const char* what;
        std::int32_t answer; // queued for the write; 0 with `refuses`
        bool refuses;        // the host refuses the write (the folder's limit)
        bool writtenAgain;   // the same write follows, made in full
        // Whether the close puts the new bytes in place of the old.
        bool inPlace;
    } cases[] = {
        {"-1", kNandResultAccess, false, false, false},
        {"-4", kNandResultCorrupt, false, false, false},
        {"-5", kNandResultEccCrit, false, false, false},
        {"-8", kNandResultInvalid, false, false, false},
        {"-8, then written again", kNandResultInvalid, false, true, false},
        {"-9", kNandResultMaxBlocks, false, false, false},
        {"-64", kNandResultUnknown, false, false, false},
        {"-128", kNandResultFatal, false, false, false},
        {"no bytes", 0, false, false, false},
        {"a block short", std::int32_t(kNandBlockSize), false, false, false},
        {"busy (-2) and given up", kNandResultAllocFailed, false, false, false},
        {"busy (-3) and given up", kNandResultBusy, false, false, false},
        {"busy (-2), then written again", kNandResultAllocFailed, false, true, true},
        {"busy (-3), then written again", kNandResultBusy, false, true, true},
        {"the host refuses after a block", 0, true, false, false},
    };
    // Every case runs once on a file NANDCreate made and once on a file already in the host
    // folder.
    for (const bool created : {true, false})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(created ? "a created file, " : "a file in place, ") + c.what);
            // The home directory is rebuilt for each run, so no earlier temporary or file carries
            // over.
            fs::remove_all(mHome);
            fs::create_directories(mHome);
            if (created)
                ASSERT_EQ(NANDCreate("w.bin", 0x30, 0), kNandResultOk);
            else
                std::ofstream(mHome / "w.bin", std::ios::binary) << oldBytes;
            NANDFileInfo file;
            ASSERT_EQ(NANDOpen("w.bin", &file, kNandAccessReadWrite), kNandResultOk);
            testing::internal::CaptureStderr();
            if (c.refuses)
            {
                // The home directory's four folders, and room for one block.
                NANDHostSetFlashLimit(1, -1);
                EXPECT_EQ(NANDWrite(&file, newBytes.data(), length), kNandResultFatal);
                NANDHostSetFlashLimit(-1, -1);
            }
            else
            {
                // The queued answer becomes the write's result. For example, kNandBlockSize stands
                // for a write that got only one of its two blocks.
                NANDTestQueueResult(kNandCallWrite, c.answer);
                EXPECT_EQ(NANDWrite(&file, newBytes.data(), length), c.answer);
            }
            if (c.writtenAgain)
            {
                // Seeking back to 0 and writing all of the bytes again. Only after a busy answer
                // (-2 or -3) does this put them in place.
                ASSERT_EQ(NANDSeek(&file, 0, kNandSeekSet), kNandResultOk);
                EXPECT_EQ(NANDWrite(&file, newBytes.data(), length), std::int32_t(length));
            }
            EXPECT_EQ(NANDClose(&file), kNandResultOk);
            const std::string said = testing::internal::GetCapturedStderr();
            // A message appears only when the host refused the write; queued answers print
            // nothing.
            EXPECT_EQ(said.empty(), !c.refuses) << said;
            if (c.inPlace)
            {
                EXPECT_EQ(folder(), std::vector<std::string>{"w.bin"});
                EXPECT_EQ(contents("w.bin"), newBytes);
                continue;
            }
            if (!created)
            {
                EXPECT_EQ(folder(), std::vector<std::string>{"w.bin"});
                EXPECT_EQ(contents("w.bin"), oldBytes);
                continue;
            }
            // A created file stays a temporary that the calls still see, with length 0, until a
            // whole write and close put "whole" in place.
            EXPECT_EQ(folder(), std::vector<std::string>{"temporary"});
            NANDStatus status;
            EXPECT_EQ(NANDGetStatus("w.bin", &status), kNandResultOk);
            ASSERT_EQ(NANDOpen("w.bin", &file, kNandAccessReadWrite), kNandResultOk);
            std::uint32_t size = 99;
            EXPECT_EQ(NANDGetLength(&file, &size), kNandResultOk);
            EXPECT_EQ(size, 0u);
            EXPECT_EQ(NANDWrite(&file, "whole", 5), 5);
            EXPECT_EQ(NANDClose(&file), kNandResultOk);
            EXPECT_EQ(folder(), std::vector<std::string>{"w.bin"});
            EXPECT_EQ(contents("w.bin"), "whole");
        }
    // Deleting a created file that a failed write left removes it.
    ASSERT_EQ(NANDCreate("d.bin", 0x30, 0), kNandResultOk);
    NANDFileInfo file;
    ASSERT_EQ(NANDOpen("d.bin", &file, kNandAccessWrite), kNandResultOk);
    NANDTestQueueResult(kNandCallWrite, kNandResultEccCrit);
    EXPECT_EQ(NANDWrite(&file, "x", 1), kNandResultEccCrit);
    EXPECT_EQ(NANDClose(&file), kNandResultOk);
    EXPECT_EQ(NANDDelete("d.bin"), kNandResultOk);
    EXPECT_EQ(NANDCreate("d.bin", 0x30, 0), kNandResultOk);
    EXPECT_EQ(NANDDelete("d.bin"), kNandResultOk);
    EXPECT_EQ(folder(), std::vector<std::string>{"w.bin"});
}

// A process killed at any host step of making a new file, or of replacing
// one, leaves no file or the old one or the whole new one; its temporary goes
// when the name is next opened.
TEST_F(FlashTest, AKillAtAnyHostStepLeavesTheOldFileOrTheWholeNewOne)
{
    // The old file is one block plus 7 bytes; the new one is two blocks plus 3 bytes, so 3 blocks
    // are written.
    const std::string oldBytes(kNandBlockSize + 7, 'o');
    const std::string newBytes(2 * kNandBlockSize + 3, 'n');
    for (const bool replaces : {false, true})
    {
        SCOPED_TRACE(replaces ? "replacing a file" : "making a new file");
        // Each run kills the child at the next host step, until a run where the child finishes
        // without being killed.
        int step = 1;
        for (;; ++step)
        {
            fs::remove_all(mHome);
            fs::create_directories(mHome);
            if (replaces)
                std::ofstream(mHome / "k.bin", std::ios::binary) << oldBytes;
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0)
            {
                NANDTestKillAtHostStep(std::uint32_t(step));
                NANDFileInfo file;
                const bool made = replaces || NANDCreate("k.bin", 0x30, 0) == kNandResultOk;
                const bool wrote = made && NANDOpen("k.bin", &file, kNandAccessReadWrite) == kNandResultOk &&
                                   NANDWrite(&file, newBytes.data(), std::uint32_t(newBytes.size())) ==
                                       std::int32_t(newBytes.size()) &&
                                   NANDClose(&file) == kNandResultOk;
                _exit(wrote ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            // The child must either die of SIGKILL at the chosen step or exit 0 after a full
            // write.
            const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            ASSERT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "step " << step;
            NANDFileInfo file;
            // The parent's open is also what removes any temporary the killed child left, as the
            // directory check below requires.
            const std::int32_t opened = NANDOpen("k.bin", &file, kNandAccessRead);
            std::string found;
            if (opened == kNandResultOk)
            {
                std::vector<char> buffer(newBytes.size() + 16);
                const std::int32_t got = NANDRead(&file, buffer.data(), std::uint32_t(buffer.size()));
                found.assign(buffer.data(), std::size_t(std::max(got, 0)));
                NANDClose(&file);
            }
            else
                EXPECT_EQ(opened, kNandResultNoEntry) << "step " << step;
            // A killed run may leave the old bytes when replacing, or nothing when making a new
            // file. A finished run must leave all of the new bytes.
            EXPECT_TRUE(found == newBytes || (killed && found == (replaces ? oldBytes : std::string())))
                << "step " << step << ": " << found.size() << " bytes";
            for (const auto& entry : fs::directory_iterator(mHome))
                EXPECT_NE(entry.path().extension(), ".nandtmp") << "step " << step;
            if (!killed)
                break;
        }
        // Making the temporary, three blocks, syncing, renaming, syncing the
        // folder: each a kill point.
        EXPECT_EQ(step, 8);
    }
}

TEST_F(FlashTest, RoomBeyondTheLimitIsRefusedAsOnAFullDeviceAndTheOldFileKept)
{
    fs::create_directories(mHome);
    std::ofstream(mHome / "old.bin", std::ios::binary) << std::string(3 * kNandBlockSize, 'o');
    // The file already holds 3 of the 4 allowed blocks, so a 3-block copy for the rewrite does not
    // fit.
    NANDHostSetFlashLimit(4, -1);
    NANDFileInfo file;
    ASSERT_EQ(NANDOpen("old.bin", &file, kNandAccessReadWrite), kNandResultOk);
    const std::string bytes(3 * kNandBlockSize, 'n');
    testing::internal::CaptureStderr();
    // The write fails with kNandResultFatal, and the message gives the error text and the block
    // limit. The old bytes stay, and the folder holds only the one entry.
    EXPECT_EQ(NANDWrite(&file, bytes.data(), std::uint32_t(bytes.size())), kNandResultFatal);
    EXPECT_EQ(NANDClose(&file), kNandResultOk);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "flash: " + (mHome / "old.bin").string() +
                  ": cannot write: No space left on device (the flash folder's limit: 4 blocks)\n");
    std::ifstream in(mHome / "old.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(3 * kNandBlockSize, 'o'));
    EXPECT_EQ(std::distance(fs::directory_iterator(mHome), fs::directory_iterator()), 1);

    // The root holds the home directory's four folders and the file.
    NANDHostSetFlashLimit(-1, 5);
    testing::internal::CaptureStderr();
    // The four folders and old.bin fill all 5 entries, so creating another name fails with a
    // message giving the entry limit.
    EXPECT_EQ(NANDCreate("more.bin", 0x30, 0), kNandResultFatal);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "flash: " + (mHome / "more.bin").string() +
                  ": cannot create: No space left on device (the flash folder's limit: 5 entries)\n");
}

// Writes of the bytes a file holds where they land need no temporary: in a
// folder without room for a copy they succeed, the descriptor reads on as the
// file, and the close leaves the same host file (not one renamed over it). A
// write that changes a byte, or goes past the end, needs the copy.
TEST_F(FlashTest, RewritingAFilesOwnBytesNeedsNoRoomForACopy)
{
    std::string old(3 * kNandBlockSize, '\0');
    for (std::size_t i = 0; i < old.size(); ++i)
        old[i] = char('a' + i % 23);
    std::string changed = old.substr(20000, 9000);
    // Worked example: offset 20000 + 8999 = 28999, and 28999 % 23 = 19, so the old byte there is
    // 't'. Writing '!' is a real change.
    changed[8999] = '!';
    const std::uint32_t end = std::uint32_t(old.size());
    const struct
    {
        const char* name;
        std::uint32_t at;
        std::string bytes;
        bool changes;
    } cases[] = {
        {"the whole file", 0, old, false},
        {"a piece inside it", 20000, old.substr(20000, 9000), false},
        {"nothing, at its end", end, "", false},
        {"a piece with its last byte changed", 20000, changed, true},
        {"its last byte and one more", end - 1, old.substr(end - 1) + "z", true},
    };
    // The inode shows whether the close left the same host file or renamed a new one over it.
    auto inode = [&]
    {
        struct stat st = {};
        stat((mHome / "same.bin").c_str(), &st);
        return st.st_ino;
    };
    fs::create_directories(mHome);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::ofstream(mHome / "same.bin", std::ios::binary | std::ios::trunc) << old;
        const auto before = inode();
        // A 3-block limit is exactly the file's own size, so any write that needs a copy is
        // refused.
        NANDHostSetFlashLimit(3, -1);
        NANDFileInfo file;
        ASSERT_EQ(NANDOpen("same.bin", &file, kNandAccessReadWrite), kNandResultOk);
        ASSERT_EQ(NANDSeek(&file, std::int32_t(c.at), kNandSeekSet), kNandResultOk);
        testing::internal::CaptureStderr();
        const std::int32_t wrote = NANDWrite(&file, c.bytes.data(), std::uint32_t(c.bytes.size()));
        if (c.changes)
            EXPECT_EQ(wrote, kNandResultFatal);
        else
        {
            EXPECT_EQ(wrote, std::int32_t(c.bytes.size()));
            std::uint32_t value = 0;
            EXPECT_EQ(NANDTell(&file, &value), kNandResultOk);
            // An unchanged write still moves the position to at + size, leaves the length at the
            // end, and reads back as the old bytes.
            EXPECT_EQ(value, c.at + c.bytes.size());
            EXPECT_EQ(NANDGetLength(&file, &value), kNandResultOk);
            EXPECT_EQ(value, end);
            ASSERT_EQ(NANDSeek(&file, 0, kNandSeekSet), kNandResultOk);
            std::string read(old.size(), '\0');
            EXPECT_EQ(NANDRead(&file, read.data(), end), std::int32_t(end));
            EXPECT_EQ(read, old);
        }
        EXPECT_EQ(NANDClose(&file), kNandResultOk);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("No space left on device") != std::string::npos, c.changes) << said;
        EXPECT_EQ(contents("same.bin"), old);
        // The same inode and a single entry show no copy was made or left behind.
        EXPECT_EQ(inode(), before);
        EXPECT_EQ(std::distance(fs::directory_iterator(mHome), fs::directory_iterator()), 1);
        NANDHostSetFlashLimit(-1, -1);
    }

    // Given room, a change after an unchanged piece lands where it is written.
    NANDFileInfo file;
    ASSERT_EQ(NANDOpen("same.bin", &file, kNandAccessReadWrite), kNandResultOk);
    ASSERT_EQ(NANDWrite(&file, old.data(), 20000), 20000);
    ASSERT_EQ(NANDWrite(&file, changed.data(), 9000), 9000);
    ASSERT_EQ(NANDClose(&file), kNandResultOk);
    // With room, the unchanged first 20000 bytes and the changed piece after them land in place,
    // and the last byte of the piece becomes '!'.
    EXPECT_EQ(contents("same.bin"), old.substr(0, 20000) + changed + old.substr(29000));
}

TEST_F(FlashTest, AnEntryThatIsNotAFileIsNamedWhenOpened)
{
    fs::create_directories(mHome / "dir.bin");
    NANDFileInfo file;
    testing::internal::CaptureStderr();
    // A folder with a file's name cannot be opened. The result is kNandResultInvalid, and the
    // message names it as a directory.
    EXPECT_EQ(NANDOpen("dir.bin", &file, kNandAccessReadWrite), kNandResultInvalid);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "flash: " + (mHome / "dir.bin").string() + ": cannot open: not a file (a directory)\n");
}

TEST_F(FlashTest, TheLogRecordsCallsWithTheirResults)
{
    // With logging on, each call is recorded as its name, arguments and result. NANDCheck also
    // records its answer in hex.
    NANDTestSetLogging(true);
    NANDStatus status;
    NANDGetStatus("none.bin", &status);
    NANDCreate("none.bin", 0x30, 0);
    std::uint32_t answer;
    NANDCheck(34, 2, &answer);
    EXPECT_EQ(NANDTestTakeLog(), (std::vector<std::string>{"NANDGetStatus(none.bin) = -12",
                                                            "NANDCreate(none.bin, 0x30, 0) = 0",
                                                            "NANDCheck(34, 2) answer 0x0 = 0"}));
}

TEST_F(FlashTest, AsyncReadReportsThroughTheCallback)
{
    ASSERT_EQ(NANDCreate("f", 0x30, 0), kNandResultOk);
    NANDFileInfo file;
    ASSERT_EQ(NANDOpen("f", &file, kNandAccessReadWrite), kNandResultOk);
    NANDWrite(&file, "abc", 3);
    NANDSeek(&file, 0, kNandSeekSet);
    // These are static because the callback is a lambda without captures, which converts to a
    // plain function pointer and so cannot capture locals.
    static std::int32_t seen;
    static void* seenData;
    NANDCommandBlock block;
    int marker;
    // The user data rides in the command block, and NANDGetUserData hands it back inside the
    // callback.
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
    // The callback has already run by the time NANDReadAsync returns. It got the 3 bytes actually
    // read, not the 32 asked for.
    EXPECT_EQ(seen, 3);
    EXPECT_EQ(seenData, &marker);
    EXPECT_STREQ(text, "abc");
    NANDClose(&file);
}

} // namespace
