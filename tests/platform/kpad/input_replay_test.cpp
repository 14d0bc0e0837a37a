// Replay files: what a line sets, when it is applied, the errors of bad
// lines and of files that cannot be read, and a recording read back as the
// same input.

#include "platform/kpad/input_replay.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/wpad/wpad_host.h"

namespace
{

// Resets the input host's state before and after each test, so live values and connections from
// one test do not reach the next.
class InputReplayTest : public ::testing::Test
{
protected:
    void SetUp() override { WPADHostReset(); }
    void TearDown() override { WPADHostReset(); }

    // Passes the text's size explicitly, so a zero byte inside the text reaches the parser instead
    // of ending it.
    bool parse(const std::string& text, std::string& error)
    {
        return mReplay.parse(text.data(), text.size(), error);
    }

    // One replay is reused across the cases of a test; a refused parse leaves it with no steps.
    cInputReplay mReplay;
};

TEST_F(InputReplayTest, ValuesHoldUntilChangedAndApplyAtTheirFrame)
{
    std::string error;
    ASSERT_TRUE(
        parse("# a demo\n"
              "\n"
              "10 1 pointer 0.5 -0.25 buttons a+b\n"
              "12 1 buttons none   # let go\n"
              "12 2 device nunchuk nunchuk 0 0 -1 records 5\n"
              "20 1 pointer off acc 0 3 4 speed 2 horizon 0 1 error -7\n"
              "20 4 device board weights 1 2 3 4 average 5 6 7 8 total 10 weightstatus 1 totalstatus 0\n",
              error))
        << error;
    // Comment and blank lines give no step; each of the five data lines gives one.
    EXPECT_EQ(mReplay.getStepCount(), 5u);
    // Frame 9 comes before the first line's frame 10, so nothing is applied yet.
    mReplay.applyFrame(9);
    EXPECT_EQ(WPADHostGetLive(0).pointerValid, 0);
    mReplay.applyFrame(10);
    EXPECT_EQ(WPADHostGetLive(0).pointerValid, 1);
    EXPECT_EQ(WPADHostGetLive(0).pointer.x, 0.5f);
    EXPECT_EQ(WPADHostGetLive(0).pointer.y, -0.25f);
    // From the expectations below, a is 0x0800 (0x8800 is a+home, 0x8000 is home) and b is
    // therefore 0x0400; 0x0C00 holds both.
    EXPECT_EQ(WPADHostGetLive(0).buttons, 0x0C00u);
    mReplay.applyFrame(11);
    EXPECT_EQ(WPADHostGetLive(0).buttons, 0x0C00u); // holds
    mReplay.applyFrame(12);
    // The line names only buttons, so the pointer set at frame 10 stays.
    EXPECT_EQ(WPADHostGetLive(0).buttons, 0u);
    EXPECT_EQ(WPADHostGetLive(0).pointer.x, 0.5f);
    // Remotes are numbered from 1 in the file, so remote 2 is channel 1.
    EXPECT_TRUE(WPADHostIsConnected(1));
    EXPECT_EQ(WPADHostGetDeviceType(1), uint32_t(WPAD_DEV_NUNCHUK));
    EXPECT_EQ(WPADHostGetRecordsPerFrame(1), 5u);
    EXPECT_EQ(WPADHostGetLive(1).nunchukAcceleration.z, -1.0f);
    // Frame 20 was never applied by itself; applying 25 runs every pending step up to it.
    mReplay.applyFrame(25); // a frame passed over is applied late
    const KPADStatus& one = WPADHostGetLive(0);
    EXPECT_EQ(one.pointerValid, 0);
    // "acc 0 3 4" gives a magnitude of 5, the square root of 0 + 9 + 16.
    EXPECT_EQ(one.accelerationMagnitude, 5.0f);
    EXPECT_EQ(one.accelerationSpeed, 2.0f);
    EXPECT_EQ(one.horizon.y, 1.0f);
    EXPECT_EQ(one.errorCode, -7);
    // Remote 4 is channel 3.
    const KPADStatus& board = WPADHostGetLive(3);
    EXPECT_EQ(WPADHostGetDeviceType(3), uint32_t(WPAD_DEV_BOARD));
    EXPECT_EQ(board.boardWeights[3], 4.0f);
    EXPECT_EQ(board.boardAverageWeights[0], 5.0f);
    EXPECT_EQ(board.boardTotalWeight, 10.0f);
    EXPECT_EQ(board.boardWeightStatus, 1);
}

TEST_F(InputReplayTest, ABadLineIsRefusedWithItsNumber)
{
    // The limits tested are frames 0 to 4294967295 (so 4294967296 is one past), remotes 1 to 4,
    // errors -128 to 127, records 1 to 16, and frames that never go down; line numbers count blank
    // lines.
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"x 1 buttons a", "line 1: a line starts with a frame number from 0 to 4294967295, not \"x\""},
        {"-1 1 buttons a", "line 1: a line starts with a frame number"},
        {"4294967296 1 buttons a", "line 1: a line starts with a frame number"},
        {"1\n", "line 1: the frame is followed by a remote from 1 to 4"},
        {"1 5 buttons a", "line 1: the frame is followed by a remote from 1 to 4, not \"5\""},
        {"1 1", "line 1: no field after the remote"},
        {"\n\n1 1 jump 3", "line 3: unknown field \"jump\""},
        {"1 1 buttons a+q", "line 1: unknown button \"q\""},
        {"1 1 buttons", "line 1: \"buttons\" needs button names"},
        {"1 1 pointer 0.5", "line 1: \"pointer\" needs \"off\" or two finite numbers"},
        {"1 1 acc 1 nan 0", "line 1: \"acc\" needs 3 finite numbers, not \"nan\""},
        {"1 1 acc 1 1e39 0", "line 1: \"acc\" needs 3 finite numbers"},
        {"1 1 error 128", "line 1: \"error\" needs a whole number from -128 to 127, not \"128\""},
        {"1 1 records 0", "line 1: \"records\" needs a whole number from 1 to 16"},
        {"1 1 device toaster",
         "line 1: \"device\" needs none, remote, nunchuk, classic or board, not \"toaster\""},
        {"5 1 buttons a\n4 1 buttons b", "line 2: frame 4 comes after frame 5"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(parse(c.text, error));
        // rfind at position 0 checks only the prefix, so the message may go on, for example with a
        // "not ..." tail.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        // No steps remain even when an earlier line was good: a single bad line refuses the whole
        // text.
        EXPECT_EQ(mReplay.getStepCount(), 0u);
    }
    // A zero byte inside a number.
    std::string error;
    // The 13 bytes put a zero byte and "x" right after "2", so the number is refused instead of
    // being read as 2.
    EXPECT_FALSE(parse(std::string("1 1 speed 2\0x", 13), error));
    EXPECT_EQ(error.rfind("line 1: \"speed\" needs 1 finite number", 0), 0u) << error;
    // A word as long as the file is quoted in part: the message stays a line.
    EXPECT_FALSE(parse("1 1 buttons a " + std::string(1 << 20, 'x'), error));
    // The overlong word is quoted as its first 40 characters plus "...", followed by the list of
    // known fields.
    EXPECT_EQ(error, "line 1: unknown field \"" + std::string(40, 'x') +
                         "...\" (fields: device, records, buttons, "
                         "pointer, acc, speed, horizon, error, nunchuk, weights, average, total, "
                         "weightstatus, totalstatus)");
}

// A file that cannot be opened or read fails as "cannot read the input file PATH: reason"; a bad
// line in a file is reported as "PATH:LINE:".
TEST_F(InputReplayTest, FilesNameThemselvesInErrors)
{
    std::string error;
    char directory[] = "/tmp/replaysXXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    const std::string unreadable = std::string(directory) + "/locked.input";
    FILE* locked = std::fopen(unreadable.c_str(), "w");
    ASSERT_NE(locked, nullptr);
    std::fputs("0 1 buttons a\n", locked);
    std::fclose(locked);
    // Mode 0 removes every permission, so opening fails with "Permission denied" unless the
    // process runs as root.
    chmod(unreadable.c_str(), 0);
    const struct
    {
        std::string path;
        const char* why;
    } cases[] = {
        {"/nonexistent/demo.txt", "No such file or directory"},
        {directory, "Is a directory"},
        {"/proc/self/mem", "Input/output error"}, // every read fails, even for root
        {unreadable, geteuid() == 0 ? nullptr : "Permission denied"},
    };
    for (const auto& c : cases)
    {
        // A null reason marks the case skipped under root.
        if (c.why == nullptr)
            continue; // root reads any file
        SCOPED_TRACE(c.path);
        EXPECT_FALSE(mReplay.load(c.path.c_str(), error));
        EXPECT_EQ(error, "cannot read the input file " + c.path + ": " + c.why);
    }
    unlink(unreadable.c_str());
    rmdir(directory);

    char path[] = "/tmp/replayXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const char text[] = "0 1 buttons a\n1 1 buttons z+\n";
    ASSERT_EQ(write(fd, text, sizeof text - 1), ssize_t(sizeof text - 1));
    close(fd);
    EXPECT_FALSE(mReplay.load(path, error));
    EXPECT_EQ(error, std::string(path) +
                         ":2: unknown button \"\" (buttons: left, right, down, up, plus, 2, 1, b, "
                         "a, minus, z, c, home)");
    unlink(path);
}

// In a death test's child: loads the replay (and removes it) with an address
// space a few megabytes larger than the process uses, and says why it was
// refused.
[[noreturn]] void loadWithLittleRoom(const char* path)
{
    // The first field of statm is the process's total size in pages.
    long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1)
        std::_Exit(3);
    std::fclose(statm);
    // The limit is the current size in bytes plus 8u << 20 = 8,388,608. For example, 50,000 pages
    // of 4096 bytes give 204,800,000 + 8,388,608.
    const rlim_t room = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (8u << 20);
    const rlimit limit{room, room};
    // Exit codes 3 and 4 report a failed setup; only a refused load exits with 0, which the death
    // test requires.
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        std::_Exit(4);
    cInputReplay replay;
    std::string why;
    const bool loaded = replay.load(path, why);
    // The child wrote its own file before it came here.
    unlink(path);
    // The reason goes to stderr, where EXPECT_EXIT matches it against its pattern.
    std::fprintf(stderr, "%s\n", why.c_str());
    std::_Exit(loaded ? 1 : 0);
}

// A replay file of that many lines: remote 1's pointer moving, a hundred
// lines a frame, and home pressed on the last. Its path, for the caller to
// remove.
std::string writeLongReplay(int lines)
{
    char path[] = "/tmp/longreplayXXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return std::string();
    FILE* file = fdopen(fd, "w");
    for (int line = 0; line < lines - 1; ++line)
        std::fprintf(file, "%d 1 pointer %d 0\n", line / 100, line % 2);
    // The home line's frame is (lines - 1) / 100, which is 199 for 20000 lines, the same frame as
    // the 99 lines before it.
    std::fprintf(file, "%d 1 buttons home\n", (lines - 1) / 100);
    std::fclose(file);
    return path;
}

TEST_F(InputReplayTest, AFileIsReadToItsLastLine)
{
    const std::string path = writeLongReplay(20000);
    ASSERT_FALSE(path.empty());
    std::string error;
    ASSERT_TRUE(mReplay.load(path.c_str(), error)) << error;
    EXPECT_EQ(mReplay.getStepCount(), 20000u);
    // Applying the last frame applies every step, ending with the home press.
    mReplay.applyFrame(mReplay.getLastFrame());
    // 0x8000 is the home button.
    EXPECT_EQ(WPADHostGetLive(0).buttons, 0x8000u);
    EXPECT_EQ(WPADHostGetLive(0).pointer.x, 0.0f);
    unlink(path.c_str());
}

// A replay is as long as the machine has room for, and one it has no room
// for is refused.
TEST(InputReplayDeathTest, AFileTheMachineHasNoRoomForIsRefused)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' allocators stop the process at a refused mapping";
#else
    // 200,000 changes take more than the few megabytes the child can add.
    const std::string path = writeLongReplay(200000);
    ASSERT_FALSE(path.empty());
    // The child must exit with 0 and print a message matching this pattern; exit codes 1, 3 or 4
    // fail the test.
    EXPECT_EXIT(
        loadWithLittleRoom(path.c_str()), testing::ExitedWithCode(0),
        "^cannot read the input file /tmp/longreplay.*: too large for the memory \\(at line [0-9]+\\)");
    // Removes the file in case the child did not reach its own unlink.
    unlink(path.c_str());
#endif
}

TEST_F(InputReplayTest, ARecordingReadsBackAsTheSameInput)
{
    char path[] = "/tmp/recordingXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    cInputRecorder recorder;
    std::string error;
    ASSERT_TRUE(recorder.open(path, error)) << error;

    // What a window run might feed, frame by frame.
    sInputReplayState states[4][4];
    // Frame 1 presses a (0x0800), frame 2 hides the pointer and connects remote 2, and frame 3
    // disconnects it again.
    for (uint32_t frame = 0; frame < 4; ++frame)
    {
        KPADStatus record = WPADHostGetLive(0);
        record.pointer = {0.1f * float(frame), -0.3f};
        record.pointerValid = frame == 2 ? 0 : 1;
        record.buttons = frame == 1 ? 0x0800 : 0;
        WPADHostSetLive(0, record);
        if (frame == 2)
            WPADHostConnect(1, WPAD_DEV_REMOTE);
        if (frame == 3)
            WPADHostDisconnect(1);
        recorder.recordFrame(frame);
        for (int32_t channel = 0; channel < 4; ++channel)
            states[frame][channel] = inputReplayHostState(channel);
    }
    recorder.recordFrame(4); // nothing changed: no line
    recorder.close();

    WPADHostReset();
    ASSERT_TRUE(mReplay.load(path, error)) << error;
    // Six lines, one per channel that changed in a frame: channel 0 in frame 0, channel 0 in frame
    // 1, channels 0 and 1 in frame 2, and channels 0 and 1 in frame 3.
    EXPECT_EQ(mReplay.getStepCount(), 6u);
    for (uint32_t frame = 0; frame < 4; ++frame)
    {
        mReplay.applyFrame(frame);
        for (int32_t channel = 0; channel < 4; ++channel)
        {
            const sInputReplayState now = inputReplayHostState(channel);
            // The pointer's position only counts while it is valid.
            EXPECT_EQ(now.deviceType, states[frame][channel].deviceType) << frame << " " << channel;
            EXPECT_EQ(now.live.buttons, states[frame][channel].live.buttons);
            EXPECT_EQ(now.live.pointerValid, states[frame][channel].live.pointerValid);
            if (now.live.pointerValid > 0)
            {
                EXPECT_EQ(now.live.pointer.x, states[frame][channel].live.pointer.x);
            }
        }
    }
    unlink(path);
}

// Globals, because the connect callback is a plain function with no user data to carry the counts.
int gConnects = 0;
int gDisconnects = 0;

void countConnections(int32_t, int32_t reason)
{
    // Chooses the counter by reason and increments it.
    ++(reason == KPAD_CONNECTED ? gConnects : gDisconnects);
}

// A recording of a replay holds each of its changes, not only the state each
// frame ends with: a remote put on and taken off within one frame is heard
// by the game again when the recording is replayed.
TEST_F(InputReplayTest, ARecordingOfAReplayKeepsTheChangesWithinAFrame)
{
    char path[] = "/tmp/rerecordingXXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string error;
    // Remote 2 connects and disconnects within frame 3, and b is pressed and released within frame
    // 5, so each frame ends as it began; only recording each change keeps them.
    const std::string text =
        "3 2 device remote buttons a\n3 2 device none\n5 1 buttons b\n5 1 buttons none\n";
    ASSERT_TRUE(parse(text, error)) << error;
    cInputRecorder recorder;
    ASSERT_TRUE(recorder.open(path, error)) << error;
    gConnects = gDisconnects = 0;
    WPADHostSetConnectCallback(1, countConnections);
    for (uint32_t frame = 0; frame < 8; ++frame)
    {
        // Passing the recorder lets each step be written as it is applied, in addition to the
        // end-of-frame state.
        mReplay.applyFrame(frame, &recorder);
        recorder.recordFrame(frame);
    }
    recorder.close();
    EXPECT_EQ(gConnects, 1);
    EXPECT_EQ(gDisconnects, 1);

    WPADHostReset();
    gConnects = gDisconnects = 0;
    WPADHostSetConnectCallback(1, countConnections);
    ASSERT_TRUE(mReplay.load(path, error)) << error;
    // Four steps, one for each change the replay made.
    EXPECT_EQ(mReplay.getStepCount(), 4u);
    // All four steps run in one call, yet the game still hears exactly one connect and one
    // disconnect.
    mReplay.applyFrame(8);
    EXPECT_EQ(gConnects, 1);
    EXPECT_EQ(gDisconnects, 1);
    unlink(path);
}

TEST_F(InputReplayTest, TheLineOfAChangeNamesOnlyWhatChanged)
{
    sInputReplayState before = inputReplayDefaultState(0);
    sInputReplayState after = before;
    // Equal states give an empty line, so an unchanged frame writes nothing.
    EXPECT_EQ(cInputRecorder::formatLine(3, 0, before, after), "");
    after.live.buttons = 0x8800;
    after.live.pointer = {0.25f, 1.0f};
    after.live.pointerValid = 1;
    // Only the changed fields appear, the channel is printed as remote 1, and 0x8800 is written as
    // "a+home".
    EXPECT_EQ(cInputRecorder::formatLine(3, 0, before, after), "3 1 buttons a+home pointer 0.25 1");
    after = before;
    after.deviceType = WPAD_DEV_NONE;
    EXPECT_EQ(cInputRecorder::formatLine(7, 0, before, after), "7 1 device none");
}

} // namespace
