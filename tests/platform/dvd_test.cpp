/*
 * Tests the layer that serves a host directory as the disc: case-insensitive lookups kept inside
 * the root, paths spelled as the disc has them, block-aligned asynchronous reads padded with
 * zeros, forced drive statuses, cancelling, injected failures and delays, and the synchronous
 * read-now path. The fixture makes a temporary directory whose "disc" subdirectory becomes the
 * root, with a secret file beside it, then sets the root and initialises the layer. Each read test
 * passes recordResult as the callback and polls gResult through waitForResult. TearDown clears the
 * forced status, the delay, the failure hook and the root, so none of them carries into the next
 * test.
 */
#include "platform/dvd/dvd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/threaded_tests.h"

namespace fs = std::filesystem;

namespace
{

// Sentinel for "no callback yet"; tests store it before each read so a later result can only come
// from that read.
constexpr std::int32_t kPending = INT32_MIN;

// Atomic because the completion callback may store it on another thread than the one polling.
std::atomic<std::int32_t> gResult{kPending};

// Only the result is checked; the file info pointer is ignored.
void recordResult(std::int32_t result, DVDFileInfo*)
{
    gResult.store(result);
}

// Polls once a millisecond. Returning false leaves gResult at kPending, which tests use to show a
// read is held, as with the 50 ms waits under a forced status.
bool waitForResult(int timeoutMs = 5000)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (gResult.load() == kPending)
    {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class DiscTest : public ::testing::Test
{
protected:
    fs::path mRoot;
    fs::path mOutside;

    void SetUp() override
    {
        // mkdtemp rewrites the X's in place, so the pattern must be a writable array, not a string
        // literal.
        char pattern[] = "/tmp/dvd_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mOutside = pattern;
        // The root is a subdirectory so that secret.txt lies just outside it, for the escape tests
        // with "..", absolute paths and links.
        mRoot = mOutside / "disc";
        fs::create_directories(mRoot / "Scripts" / "Entity");
        write(mRoot / "Scripts" / "Entity" / "a.lua", std::string(100, 'x'));
        std::string bytes;
        // Byte i holds the value i, so after any read a byte's value tells its file offset, and
        // padding shows as zeros past 99.
        for (int i = 0; i < 100; ++i)
            bytes.push_back(char(i));
        write(mRoot / "hundred.bin", bytes);
        write(mOutside / "secret.txt", "outside");
        // A return of 1 means the root was accepted; gResult is reset last so nothing from before
        // the test counts.
        ASSERT_EQ(DVDSetDiscRoot(mRoot.c_str()), 1);
        DVDInit();
        gResult.store(kPending);
    }

    void TearDown() override
    {
        DVDTestClearDriveStatus();
        DVDTestSetCompletionDelay(0);
        DVDTestFailReads(0);
        DVDSetDiscRoot(nullptr);
        fs::remove_all(mOutside);
    }

    static void write(const fs::path& path, const std::string& bytes)
    {
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before the next line runs.
        std::ofstream(path, std::ios::binary) << bytes;
    }
};

ENGINE_TEST_SUITE_STARTS_THREADS(DiscTest);
TEST_F(DiscTest, LooksPathsUpWithoutRegardToCase)
{
    // Lookups give a non-negative entry number or -1.
    std::int32_t exact = DVDConvertPathToEntrynum("Scripts/Entity/a.lua");
    ASSERT_GE(exact, 0);
    EXPECT_EQ(DVDConvertPathToEntrynum("scripts/entity/A.LUA"), exact);
    EXPECT_EQ(DVDConvertPathToEntrynum("Scripts/Entity/b.lua"), -1);
}

// For messages: a path as the disc spells it, whatever case it was asked in.
TEST_F(DiscTest, SpellsPathsAsTheDiscHasThem)
{
    const struct
    {
        const char* asked;
        const char* spelled;
    } cases[] = {
        {"scripts/entity/A.LUA", "Scripts/Entity/a.lua"},
        {"Scripts/./entity//a.lua", "Scripts/Entity/a.lua"},
        {"SCRIPTS", "Scripts"},
        {"scripts/entity/b.lua", ""},
        {"../secret.txt", ""},
    };
    for (const auto& c : cases)
    {
        // Pre-filled so the test can show that a failed spelling (length 0) writes nothing.
        char spelled[64] = "untouched";
        const int length = DVDHostSpellPath(c.asked, spelled, sizeof spelled);
        EXPECT_EQ(length, int(std::strlen(c.spelled))) << c.asked;
        EXPECT_STREQ(spelled, length > 0 ? c.spelled : "untouched") << c.asked;
    }
    char cut[8];
    // Like snprintf, the full length (20) is returned while the 8-byte buffer takes only
    // "Scripts", 7 characters and the terminator.
    EXPECT_EQ(DVDHostSpellPath("scripts/entity/a.lua", cut, sizeof cut), 20);
    EXPECT_STREQ(cut, "Scripts");
}

// Listings kept for look-ups in another letter case follow the disc: a file
// added or removed after a look-up is found or refused, and a link added
// later is judged like any other.
TEST_F(DiscTest, KeptListingsFollowTheDisc)
{
    // This first lookup in another case builds the kept listing; the next steps check that it
    // still sees files added and removed afterwards.
    ASSERT_GE(DVDConvertPathToEntrynum("scripts/entity/A.LUA"), 0);
    write(mRoot / "Scripts" / "Entity" / "b.lua", "b");
    EXPECT_GE(DVDConvertPathToEntrynum("SCRIPTS/ENTITY/B.LUA"), 0);
    fs::remove(mRoot / "Scripts" / "Entity" / "a.lua");
    EXPECT_EQ(DVDConvertPathToEntrynum("scripts/entity/a.lua"), -1);
    EXPECT_EQ(DVDConvertPathToEntrynum("Scripts/Entity/a.lua"), -1);

    ASSERT_GE(DVDConvertPathToEntrynum("HUNDRED.BIN"), 0);
    fs::create_symlink(mOutside / "secret.txt", mRoot / "Link.txt");
    fs::create_symlink(mRoot / "hundred.bin", mRoot / "Inside.bin");
    // A link to a file outside the root is refused even through a case-insensitive lookup, while a
    // link inside resolves to its target's entry.
    EXPECT_EQ(DVDConvertPathToEntrynum("link.TXT"), -1);
    EXPECT_EQ(DVDConvertPathToEntrynum("inside.BIN"), DVDConvertPathToEntrynum("hundred.bin"));
}

TEST_F(DiscTest, RefusesPathsThatLeaveTheRoot)
{
    fs::create_symlink(mOutside / "secret.txt", mRoot / "link.txt");
    fs::create_symlink(mOutside, mRoot / "up");
    // The empty path is refused along with parent steps, absolute paths and links that point
    // outside.
    for (const char* path :
         {"../secret.txt", "Scripts/../../secret.txt", "/etc/hostname", "link.txt", "up/secret.txt", ""})
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(DVDConvertPathToEntrynum(path), -1);
    }
}

TEST_F(DiscTest, ReadsWholeBlocksAndPadsTheLastOne)
{
    DVDFileInfo info;
    ASSERT_NE(DVDOpen("hundred.bin", &info), 0);
    EXPECT_EQ(info.length, 100u);
    // Reads need 32-byte aligned buffers; 0xAA fill shows which bytes the read wrote.
    alignas(32) unsigned char buffer[128];
    std::memset(buffer, 0xAA, sizeof buffer);
    // 128 is the 100-byte file rounded up to four 32-byte blocks; bytes 100 to 127 must come back
    // as zeros.
    ASSERT_NE(DVDReadAsyncPrio(&info, buffer, 128, 0, recordResult, 2), 0);
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(gResult.load(), 128);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(buffer[i], i < 100 ? i : 0) << i;

    // Reads that start inside the file run on into the padding.
    gResult.store(kPending);
    // Offset 96, length 64: file bytes 96 to 99 land in buffer[0] to buffer[3], so buffer[3] is 99
    // and buffer[4] is the first padding zero.
    ASSERT_NE(DVDReadAsyncPrio(&info, buffer, 64, 96, recordResult, 2), 0);
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(gResult.load(), 64);
    EXPECT_EQ(buffer[3], 99);
    EXPECT_EQ(buffer[4], 0);

    // Reads that start at or after the end fail.
    gResult.store(kPending);
    // An offset equal to the length (100) is accepted for queuing but completes with the failed
    // result.
    ASSERT_NE(DVDReadAsyncPrio(&info, buffer, 32, 100, recordResult, 2), 0);
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(gResult.load(), kDvdResultFailed);
    DVDClose(&info);
}

TEST_F(DiscTest, RefusesReadsThatAreNotWholeAlignedBlocks)
{
    DVDFileInfo info;
    ASSERT_NE(DVDOpen("hundred.bin", &info), 0);
    alignas(32) unsigned char buffer[96];
    struct Case
    {
        void* addr;
        std::int32_t length;
        std::int32_t offset;
    } cases[] = {{buffer + 4, 32, 0}, {buffer, 100, 0}, {buffer, 0, 0}, {buffer, 32, 2}, {buffer, 32, -4}};
    for (const Case& c : cases)
        EXPECT_EQ(DVDReadAsyncPrio(&info, c.addr, c.length, c.offset, recordResult, 2), 0)
            << c.length << " at " << c.offset;
    DVDClose(&info);
}

TEST_F(DiscTest, ForcedDriveStatusHoldsReadsUntilCleared)
{
    DVDFileInfo info;
    ASSERT_NE(DVDOpen("hundred.bin", &info), 0);
    // Under each status a new open fails and a queued read does not complete within 50 ms; once
    // cleared it completes with all 32 bytes.
    for (std::int32_t status : {kDvdStatusFatalError, kDvdStatusNoDisc, kDvdStatusWrongDisc, kDvdStatusRetry})
    {
        SCOPED_TRACE(status);
        gResult.store(kPending);
        DVDTestForceDriveStatus(status);
        EXPECT_EQ(DVDGetDriveStatus(), status);
        DVDFileInfo other;
        EXPECT_EQ(DVDOpen("hundred.bin", &other), 0);
        alignas(32) unsigned char buffer[32];
        ASSERT_NE(DVDReadAsyncPrio(&info, buffer, 32, 0, recordResult, 2), 0);
        EXPECT_FALSE(waitForResult(50));
        DVDTestClearDriveStatus();
        ASSERT_TRUE(waitForResult());
        EXPECT_EQ(gResult.load(), 32);
    }
    // Busy is only reported; reads go on.
    gResult.store(kPending);
    // Unlike the statuses above, busy does not hold the queued read.
    DVDTestForceDriveStatus(kDvdStatusBusy);
    alignas(32) unsigned char buffer[32];
    ASSERT_NE(DVDReadAsyncPrio(&info, buffer, 32, 0, recordResult, 2), 0);
    EXPECT_TRUE(waitForResult());
    DVDClose(&info);
}

TEST_F(DiscTest, CancelCompletesQueuedReadsWithANegativeResult)
{
    DVDFileInfo info;
    ASSERT_NE(DVDOpen("hundred.bin", &info), 0);
    DVDTestForceDriveStatus(kDvdStatusNoDisc);
    alignas(32) unsigned char buffer[32];
    ASSERT_NE(DVDReadAsyncPrio(&info, buffer, 32, 0, recordResult, 2), 0);
    // Cancelling runs the callback before returning, so the result is checked without waiting.
    DVDCancelAll();
    EXPECT_EQ(gResult.load(), kDvdResultCanceled);
    DVDClose(&info);
}

TEST_F(DiscTest, FailedAndDelayedReads)
{
    DVDFileInfo info;
    ASSERT_NE(DVDOpen("hundred.bin", &info), 0);
    alignas(32) unsigned char buffer[32];
    // Arms the failure hook so the next read completes with the failed result.
    DVDTestFailReads(1);
    ASSERT_NE(DVDReadAsyncPrio(&info, buffer, 32, 0, recordResult, 2), 0);
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(gResult.load(), kDvdResultFailed);

    gResult.store(kPending);
    // With a 100 ms delay the drive reports busy while the read is pending; nothing arrives within
    // 20 ms, but it does within the 5 s default.
    DVDTestSetCompletionDelay(100);
    ASSERT_NE(DVDReadAsyncPrio(&info, buffer, 32, 0, recordResult, 2), 0);
    EXPECT_EQ(DVDGetDriveStatus(), kDvdStatusBusy);
    EXPECT_FALSE(waitForResult(20));
    ASSERT_TRUE(waitForResult());
    EXPECT_EQ(gResult.load(), 32);
    DVDClose(&info);
}

// A synchronous reader's read is done on its own thread while the drive is
// idle, counted and padded like a queued one; anything that would hold,
// fail, delay or reorder it leaves it to the queue.
TEST_F(DiscTest, ReadNowOnlyWhileTheDriveIsIdle)
{
    DVDFileInfo info;
    ASSERT_NE(DVDOpen("hundred.bin", &info), 0);
    alignas(32) unsigned char buffer[128];
    std::memset(buffer, 0xAA, sizeof buffer);
    std::int32_t before = 0;
    // A null pointer is accepted for a figure the caller does not need.
    DVDTestGetReadStats(&before, nullptr);
    std::int32_t result = 0;
    // True means the read was done on this thread, with its result written to the out parameter.
    ASSERT_TRUE(DVDHostReadNow(&info, buffer, 128, 0, &result));
    EXPECT_EQ(result, 128);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(buffer[i], i < 100 ? i : 0) << i;
    std::int32_t after = 0;
    std::int32_t lastLength = 0;
    DVDTestGetReadStats(&after, &lastLength);
    EXPECT_EQ(after, before + 1);
    EXPECT_EQ(lastLength, 128);
    // A read past the end is still done now and returns true, reporting the failed result.
    ASSERT_TRUE(DVDHostReadNow(&info, buffer, 32, 100, &result));
    EXPECT_EQ(result, kDvdResultFailed);
    // A misaligned buffer is refused outright, so the read-now path returns false.
    EXPECT_FALSE(DVDHostReadNow(&info, buffer + 4, 32, 0, &result));

    struct Case
    {
        const char* what;
        void (*hold)();
        void (*release)();
    } cases[] = {
        {"forced status", [] { DVDTestForceDriveStatus(kDvdStatusNoDisc); },
         [] { DVDTestClearDriveStatus(); }},
        {"busy reported", [] { DVDTestForceDriveStatus(kDvdStatusBusy); }, [] { DVDTestClearDriveStatus(); }},
        {"delay", [] { DVDTestSetCompletionDelay(5); }, [] { DVDTestSetCompletionDelay(0); }},
        {"failure", [] { DVDTestFailReads(1); }, [] { DVDTestFailReads(0); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.hold();
        // 7 is a marker: a refused read-now must leave the result untouched.
        result = 7;
        EXPECT_FALSE(DVDHostReadNow(&info, buffer, 32, 0, &result));
        EXPECT_EQ(result, 7);
        c.release();
    }

    // A queued read keeps its place ahead of a later one.
    DVDTestSetCompletionDelay(100);
    gResult.store(kPending);
    ASSERT_NE(DVDReadAsyncPrio(&info, buffer, 32, 0, recordResult, 2), 0);
    // The delayed queued read is still pending, so read-now refuses rather than overtake it.
    EXPECT_FALSE(DVDHostReadNow(&info, buffer + 32, 32, 0, &result));
    DVDTestSetCompletionDelay(0);
    ASSERT_TRUE(waitForResult());
    DVDClose(&info);
}

TEST_F(DiscTest, DiscRootFromTheEnvironment)
{
    // A null root falls back to the environment variable; with Scripts as the root, "entity/a.lua"
    // resolves.
    setenv("ENGINE_DISC_ROOT", (mRoot / "Scripts").c_str(), 1);
    DVDSetDiscRoot(nullptr);
    EXPECT_GE(DVDConvertPathToEntrynum("entity/a.lua"), 0);
    unsetenv("ENGINE_DISC_ROOT");
    // A missing directory returns 0 and leaves no disc, so earlier paths no longer resolve.
    EXPECT_EQ(DVDSetDiscRoot((mRoot / "missing").c_str()), 0);
    EXPECT_EQ(DVDConvertPathToEntrynum("hundred.bin"), -1);
}

TEST_F(DiscTest, TheRootInUseIsReportedWholeOrCut)
{
    char buffer[4096];
    // The root is reported in canonical form, so the expectation canonicalises the fixture's path.
    const std::string root = fs::canonical(mRoot).string();
    EXPECT_EQ(DVDHostGetDiscRoot(buffer, sizeof buffer), static_cast<int>(root.size()));
    EXPECT_EQ(buffer, root);
    char small[5];
    // The full length is returned while only 4 characters and the terminator fit.
    EXPECT_EQ(DVDHostGetDiscRoot(small, sizeof small), static_cast<int>(root.size()));
    EXPECT_EQ(std::string(small), root.substr(0, 4));
    EXPECT_EQ(DVDSetDiscRoot((mRoot / "missing").c_str()), 0);
    // With no disc, 0 is returned and the buffer is set to the empty string.
    EXPECT_EQ(DVDHostGetDiscRoot(buffer, sizeof buffer), 0); // no disc
    EXPECT_STREQ(buffer, "");
}

} // namespace
