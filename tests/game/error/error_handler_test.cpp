// The disc and flash error handler: which errors show a screen, the disc
// messages by drive status, the busy status between two errors, the fatal
// stop, the probing read of the disc, the flash error held until A, and an
// error of a worker's load, which parks the main thread until the load
// retries, and an error raised on another thread, which the main thread shows
// at its next safe point.

#include "game/error/error_handler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "foundation/files/file.h"
#include "foundation/files/path.h"
#include "game/app.h"
#include "game/frame_loop.h"
#include "game/rom_font/rom_font.h"
#include "platform/dvd/dvd.h"
#include "platform/os/os.h"
#include "platform/os/reset.h"
#include "render/draw/draw_interface.h"
#include "services/input/input_controller_wii.h"
#include "services/input/input_manager.h"
#include "services/save/load_save.h"
#include "services/text/language.h"
#include "tests/game/debug_capture_test_support.h"
#include "tests/game/script/script_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using Error::gErrorInterface;

// Drive statuses the frame hook sets, one per error frame (then ready).
std::vector<int32_t> sScript;
std::atomic<uint32_t> sFrames{0};

void followScript(uint32_t)
{
    const uint32_t frame = sFrames.fetch_add(1);
    if (frame < sScript.size())
        DVDTestForceDriveStatus(sScript[frame]);
    else
        DVDTestClearDriveStatus();
}

// The drive and a parked main thread are threads of their own.
ENGINE_TEST_SUITE_STARTS_THREADS(ErrorHandlerTest);
class ErrorHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sFrames.store(0);
        sScript.clear();
        // Without the console's font the screens return to the system menu.
        if (!RomFont::getIsInited())
            RomFont::initRomFont();
        setGameLoopFrameLimit(0);
        setGameLoopFrameHook(followScript);
    }
    void TearDown() override
    {
        setGameLoopFrameHook(nullptr);
        DVDTestClearDriveStatus();
        cHcDrawInterface::mSingleInstance.stopRecording();
    }

    // The error screens drawn while the handler waits: how many frames were
    // submitted.
    int submittedFrames(const std::vector<sHcDrawRecord>& records)
    {
        int frames = 0;
        for (const sHcDrawRecord& record : records)
            frames += record.mCall == eHcDrawCall::submitScene ? 1 : 0;
        return frames;
    }
};

TEST_F(ErrorHandlerTest, APathWithoutAFileSystemGivesUpAtOnceWithoutAScreen)
{
    DVDTestForceDriveStatus(kDvdStatusNoDisc);
    cHcDrawInterface::mSingleInstance.startRecording();
    EXPECT_NE(gErrorInterface.handleError(nullptr, cFxFile::cErrorCallbackInterface::kNoFileSystem), 0);
    EXPECT_TRUE(cHcDrawInterface::mSingleInstance.getRecords().empty());
    EXPECT_EQ(sFrames.load(), 0u);
}

TEST_F(ErrorHandlerTest, AMissingFileOnAReadyDriveShowsNothing)
{
    cHcDrawInterface::mSingleInstance.startRecording();
    EXPECT_EQ(gErrorInterface.handleError(nullptr, cFxFile::cErrorCallbackInterface::kOpenFailed), 0);
    EXPECT_EQ(submittedFrames(cHcDrawInterface::mSingleInstance.getRecords()), 0);
}

TEST_F(ErrorHandlerTest, EachDiscStatusShowsItsMessageUntilTheDriveIsReady)
{
    const struct
    {
        int32_t status;
        const char* key;
    } cases[] = {
        {kDvdStatusNoDisc, "Error_DISC_01"},
        {kDvdStatusWrongDisc, "Error_DISC_02"},
        {kDvdStatusRetry, "Error_DISC_03"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        sFrames.store(0);
        sScript = {c.status}; // two frames of the error
        DVDTestForceDriveStatus(c.status);
        cHcDrawInterface::mSingleInstance.startRecording();
        const cDebugCapture capture;
        EXPECT_EQ(gErrorInterface.handleError(nullptr, cFxFile::cErrorCallbackInterface::kDriveNotReady), 0);
        EXPECT_EQ(submittedFrames(cHcDrawInterface::mSingleInstance.getRecords()), 2);
        cHcDrawInterface::mSingleInstance.stopRecording();
        EXPECT_NE(std::string(capture.last()).find(c.key), std::string::npos) << capture.last();
    }
}

TEST_F(ErrorHandlerTest, BusyBetweenTwoErrorsKeepsTheLastFrameAndTheLoopWaits)
{
    sScript = {kDvdStatusBusy, kDvdStatusBusy, kDvdStatusWrongDisc};
    DVDTestForceDriveStatus(kDvdStatusNoDisc);
    cHcDrawInterface::mSingleInstance.startRecording();
    gErrorInterface.handleError(nullptr, cFxFile::cErrorCallbackInterface::kDriveNotReady);
    // Four frames shown: the first message, twice again while the drive is
    // busy (drawing nothing), then the second message.
    EXPECT_EQ(sFrames.load(), 4u);
    EXPECT_EQ(submittedFrames(cHcDrawInterface::mSingleInstance.getRecords()), 2);
}

TEST_F(ErrorHandlerTest, ReducesTextToItsLowBytesUpToTheFirstZeroLowByte)
{
    char buffer[8];
    Error::reduceTo8Bit(cFxString<char16_t>(u"Dis\u00e9c"), buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "Dis\xe9" "c");
    Error::reduceTo8Bit(cFxString<char16_t>(u"ab\u0100cd"), buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "ab");
    Error::reduceTo8Bit(cFxString<char16_t>(u"0123456789"), buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "0123456");
}

// The disc cannot be read, nor its string databases: the fourth disc text is
// the built-in one in the console's language (English here), not its key.
TEST(ErrorHandlerDeathTest, AFatalDriveStatusStopsTheConsoleWithTheFourthDiscText)
{
    EXPECT_EXIT(
        {
            DVDTestForceDriveStatus(kDvdStatusFatalError);
            gErrorInterface.handleError(nullptr, cFxFile::cErrorCallbackInterface::kDriveNotReady);
        },
        testing::ExitedWithCode(OS_HOST_EXIT_FATAL),
        "fatal: An error has occurred\\.  Press the Eject Button, remove the disc, and turn off the power to "
        "the console\\. Please read the Wii Operations Manual for further instructions\\.\n");
}

// The fatal screen wraps a line too wide for the frame at its last space
// that fits, or at its first space when none does.
TEST(RomTextWrapTest, ALineWiderThanTheWidthBreaksAtItsLastSpaceThatFits)
{
    if (!RomFont::getIsInited())
        RomFont::initRomFont();
    const int word = RomFont::lineWidth("AAA", 3);
    const int twoWords = RomFont::lineWidth("AAA AAA", 7);
    const struct
    {
        const char* text;
        int width;
        const char* wrapped;
    } cases[] = {
        {"AAA AAA AAA", twoWords, "AAA AAA\nAAA"},
        {"AAA AAA AAA", twoWords - 1, "AAA\nAAA\nAAA"},
        {"AAA AAA\nAAA AAA AAA", twoWords, "AAA AAA\nAAA AAA\nAAA"},
        {"AAAAAA AAA", word, "AAAAAA\nAAA"},
        {"AAAAAA", word, "AAAAAA"},
        {" AAA AAA", word, " AAA\nAAA"},
        {"AAA AAA", twoWords, "AAA AAA"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        char text[64];
        std::snprintf(text, sizeof text, "%s", c.text);
        Error::wrapRomText(text, c.width);
        EXPECT_STREQ(text, c.wrapped);
    }
}

TEST_F(ErrorHandlerTest, TheProbingReadRunsOnceAtATimeAndNeedsItsFile)
{
    // The test disc first: making it starts the engine's streams afresh.
    std::filesystem::remove(cFileTestEnvironment::get().mDisc / "scripts/dvdReadFile.txt");
    const eFxReportLevel level = cDebugStream::getReportLevel();
    cDebugStream::setReportLevel(eFxReportLevel::debug);
    {
        const cDebugCapture capture;
        Error::cErrorHandler::m_DVDCallbackInProgress.store(false);
        EXPECT_FALSE(gErrorInterface.performDVDAccess());
        EXPECT_STREQ(capture.last(), "DVDOpen failed\n");
        EXPECT_FALSE(Error::cErrorHandler::m_DVDCallbackInProgress.load());
    }
    cDebugStream::setReportLevel(level);
    writeScriptFile("scripts/dvdReadFile.txt", std::string(40, 'x'));
    int32_t readsBefore = 0;
    int32_t lastLength = 0;
    DVDTestGetReadStats(&readsBefore, &lastLength);

    // While one probe is under way a second starts nothing.
    Error::cErrorHandler::m_DVDCallbackInProgress.store(true);
    EXPECT_FALSE(gErrorInterface.performDVDAccess());
    int32_t reads = 0;
    DVDTestGetReadStats(&reads, &lastLength);
    EXPECT_EQ(reads, readsBefore);

    Error::cErrorHandler::m_DVDCallbackInProgress.store(false);
    ASSERT_TRUE(gErrorInterface.performDVDAccess());
    DVDTestGetReadStats(&reads, &lastLength);
    EXPECT_EQ(reads, readsBefore + 1);
    EXPECT_EQ(lastLength, 32);
    // The completion closes the file and clears the mark.
    while (Error::cErrorHandler::m_DVDCallbackInProgress.load())
        std::this_thread::yield();
}

// Remote 1 holds the buttons a test sets.
class cHoldingController : public cInputControllerWii
{
public:
    void update(float, float) override {}
    bool isKeyDown(eWiiKeyMap key, unsigned int pad) const override { return pad == 0 && (mHeld & key) != 0; }
    uint32_t mHeld = 0;
};

cHoldingController* sController = nullptr;

TEST_F(ErrorHandlerTest, AFlashErrorWaitsUntilAIsHeldAndNamesItsNumber)
{
    cHoldingController controller;
    sController = &controller;
    cInputManager::testReset();
    cInputManager::init();
    cInputManager::testInstallController(eWiiController_wii, &controller);
    LoadSave::testReset();
    LoadSave::gLoadSaveManager.mError = static_cast<LoadSave::eNandError>(5);
    // A is held from the third frame on.
    setGameLoopFrameHook(
        [](uint32_t)
        {
            if (sFrames.fetch_add(1) == 2)
                sController->mHeld = eWiiKey_A;
        });
    std::string reports;
    {
        const cDebugCapture capture;
        gErrorInterface.handleNandErrors();
        reports = capture.last();
    }
    EXPECT_EQ(sFrames.load(), 3u);
    EXPECT_NE(reports.find("Error_NAND_05"), std::string::npos) << reports;
    bool fatal = true;
    LoadSave::eNandError error = LoadSave::eNandError_fatal;
    LoadSave::GetErrorStatus(fatal, error);
    EXPECT_EQ(error, LoadSave::eNandError_none);
    LoadSave::testReset();
    cInputManager::testReset();
}

TEST(NandErrorHandlerDeathTest, AFatalFlashErrorStopsTheConsoleWithItsText)
{
    EXPECT_EXIT(
        {
            LoadSave::processLoadResult(LoadSave::eLoadResult_error);
            gErrorInterface.handleNandErrors();
        },
        testing::ExitedWithCode(OS_HOST_EXIT_FATAL), "fatal: Error_NAND_08\n");
}

// A main thread whose frames are one piece, as the frame loop's: it stops
// only between them.
std::atomic<bool> sMainStop{false};
std::atomic<uint32_t> sMainFrames{0};

void* mainLoop(void*)
{
    while (!sMainStop.load())
    {
        OSHostTakingLock();
        sMainFrames.fetch_add(1);
        OSHostLockReleased();
    }
    return nullptr;
}

OSThread* sFakeMain = nullptr;
std::vector<uint32_t> sMainFramesSeen;
std::vector<bool> sMainStopped;

TEST_F(ErrorHandlerTest, AnErrorOfAWorkersLoadParksTheMainThreadThenTheLoadRetries)
{
    writeScriptFile("scripts/payload.txt", "the load's file");
    OSThread main{};
    alignas(16) static unsigned char stack[256 * 1024];
    sMainStop.store(false);
    ASSERT_TRUE(OSCreateThread(&main, mainLoop, nullptr, stack + sizeof stack, sizeof stack, 16, 0));
    OSResumeThread(&main);
    while (sMainFrames.load() < 3)
        std::this_thread::yield();
    OSThread* savedMain = gMainThread;
    gMainThread = &main;
    sFakeMain = &main;
    sMainFramesSeen.clear();
    sMainStopped.clear();
    setGameLoopFrameHook(
        [](uint32_t)
        {
            sMainFramesSeen.push_back(sMainFrames.load());
            sMainStopped.push_back(OSHostIsThreadStopped(sFakeMain));
            if (sFrames.fetch_add(1) == 3)
                DVDTestClearDriveStatus();
        });

    // This thread is the worker: the cover opens as it loads a file.
    cFxFile::cErrorCallbackInterface* savedInterface = cFxFile::getErrorInterface();
    cFxFile::setErrorInterface(&gErrorInterface);
    DVDTestForceDriveStatus(kDvdStatusNoDisc);
    cFxFile file;
    const bool opened = file.open(cFxPath(cFxString<char>("@app:scripts/payload.txt")), cFxFile::kModeRead, 0,
                                  nullptr, 64, 0);
    ASSERT_TRUE(opened);
    char text[64] = {};
    EXPECT_EQ(file.readBytes(text, 15), 15);
    EXPECT_STREQ(text, "the load's file");
    file.close();

    ASSERT_EQ(sMainFramesSeen.size(), 4u);
    for (size_t i = 0; i < sMainFramesSeen.size(); ++i)
    {
        EXPECT_TRUE(sMainStopped[i]) << "error frame " << i;
        EXPECT_EQ(sMainFramesSeen[i], sMainFramesSeen[0]) << "the main thread ran during error frame " << i;
    }
    // Resumed afterwards.
    const uint32_t after = sMainFrames.load();
    while (sMainFrames.load() == after)
        std::this_thread::yield();

    cFxFile::setErrorInterface(savedInterface);
    gMainThread = savedMain;
    sMainStop.store(true);
    OSJoinThread(&main, nullptr);
}

std::vector<bool> sFramesOnTheMainThread;

TEST_F(ErrorHandlerTest, AnErrorRaisedOnAnotherThreadIsShownByTheMainThreadAtItsNextSafePoint)
{
    // This thread, the one that entered main, runs frames; another raises.
    OSThread* savedMain = gMainThread;
    gMainThread = OSGetCurrentThread();
    sFramesOnTheMainThread.clear();
    setGameLoopFrameHook(
        [](uint32_t)
        {
            sFramesOnTheMainThread.push_back(OSHostIsMainThread());
            if (sFrames.fetch_add(1) == 2)
                DVDTestClearDriveStatus();
        });
    DVDTestForceDriveStatus(kDvdStatusWrongDisc);
    std::atomic<bool> returned{false};
    int result = -1;
    std::thread other(
        [&]
        {
            result = gErrorInterface.handleError(nullptr, cFxFile::cErrorCallbackInterface::kDriveNotReady);
            returned.store(true);
        });
    while (!returned.load())
        mainThreadSafePoint();
    other.join();
    gMainThread = savedMain;

    EXPECT_EQ(result, 0);
    ASSERT_EQ(sFramesOnTheMainThread.size(), 3u);
    for (size_t i = 0; i < sFramesOnTheMainThread.size(); ++i)
        EXPECT_TRUE(sFramesOnTheMainThread[i]) << "error frame " << i;
}

} // namespace
