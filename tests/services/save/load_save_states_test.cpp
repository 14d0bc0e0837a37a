// The flash state machines: the calls each injected outcome leads to, and a
// failed write never costing the last good file.

#include "services/save/load_save_states.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "services/named_heap.h"
#include "tests/services/save/save_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using namespace LoadSave;
using Log = std::vector<std::string>;

// Drives the flash load and save state machines directly against the host flash layer, recording
// each flash call as a string and comparing it with the expected sequence and result. The fixture
// fills a buffer, builds a request from it and runs one load or save. trace empties the call log
// first, turns logging on only around the run and returns what it gathered. Outcomes are injected
// before the run by queueing results, short transfers or space-check answers per call kind. A
// machine stopped at a prompt is carried on with internalContinue, and the folder is read
// afterwards to compare the file's bytes and count temporaries.
class StateMachineTest : public savetest::SaveTest
{
protected:
    savetest::sBuffer mData;
    cFxMemoryHeap& mHeap = Services::heapOrMain(nullptr);

    eUserResult save()
    {
        sInternal request = mData.request();
        return internalSaveDo(cFxString<char>("moonv.bin"), request, mHeap, true);
    }
    eUserResult load()
    {
        sInternal request = mData.request();
        return internalLoadDo(cFxString<char>("moonv.bin"), request, mHeap);
    }
    // Writes a pattern that differs from the 0x5A fills used later, so a comparison can tell the
    // good file from a rewrite; i * 3 wraps through the uint8_t cast, so byte 100 holds 300 - 256
    // = 44.
    void goodFile()
    {
        for (int i = 0; i < savetest::kBufferSize; ++i)
            mData.mBytes[i] = std::uint8_t(i * 3);
        ASSERT_EQ(save(), eUserResult_success);
    }
    // The first NANDTestTakeLog discards calls made earlier, such as goodFile's save, so the
    // returned log holds only the calls made by run; the result comes back through the reference
    // because the return value is the log.
    Log trace(const std::function<eUserResult()>& run, eUserResult& result)
    {
        NANDTestTakeLog();
        NANDTestSetLogging(true);
        result = run();
        NANDTestSetLogging(false);
        return NANDTestTakeLog();
    }
};

// Each prefix is completed with the value the call returned, so kOpen + "-12" is an open that
// found no file.
const std::string kStatus = "NANDGetStatus(moonv.bin) = ";
const std::string kOpen = "NANDOpen(moonv.bin, 3) = ";
const std::string kWrite = "NANDWrite(511488) = ";
const std::string kClose = "NANDClose() = ";

// The first test to use the file layer starts its disc reader.
ENGINE_TEST_SUITE_STARTS_THREADS(StateMachineTest);
TEST_F(StateMachineTest, InjectedOutcomesLeadThroughTheirCalls)
{
    // A status of -12 finds no file, so the save checks for space and creates the file before
    // opening it; an existing file goes straight from status to open. Each write is of 511488
    // bytes and returns that count.
    const Log newFile = {kStatus + "-12", "NANDCheck(32, 1) answer 0x0 = 0", "NANDCreate(moonv.bin, 0x30, 0) = 0",
                         kOpen + "0", kWrite + "511488", kClose + "0"};
    const Log existing = {kStatus + "0", kOpen + "0", kWrite + "511488", kClose + "0"};
    // Six failing status calls end the save with no further call, while five busy opens are
    // followed by a sixth that succeeds and the save completes. -4 is the fatal result only from a
    // read, and a read one byte short stops at the prompt instead of failing.
    const struct
    {
        const char* what;
        bool existingFile;
        std::function<void()> inject;
        // Chooses load over save; a load begins with the open and makes no status call.
        bool isLoad;
        Log calls;
        eUserResult result;
    } cases[] = {
        {"a new file", false, [] {}, false, newFile, eUserResult_success},
        {"an existing file skips the check and the creation", true, [] {}, false, existing, eUserResult_success},
        {"-2 six times", true, [] { NANDTestQueueResult(kNandCallGetStatus, -2, 6); }, false,
         Log(6, kStatus + "-2"), eUserResult_programmingError},
        {"-3 six times", true, [] { NANDTestQueueResult(kNandCallGetStatus, -3, 6); }, false,
         Log(6, kStatus + "-3"), eUserResult_programmingError},
        {"busy five times, then through", true, [] { NANDTestQueueResult(kNandCallOpen, -3, 5); }, false,
         Log{kStatus + "0", kOpen + "-3", kOpen + "-3", kOpen + "-3", kOpen + "-3", kOpen + "-3", kOpen + "0",
             kWrite + "511488", kClose + "0"},
         eUserResult_success},
        {"-4 from a read is the flash memory damaged", true, [] { NANDTestQueueResult(kNandCallRead, -4); }, true,
         Log{kOpen + "0", "NANDRead(32) = -4", kClose + "0"}, eUserResult_fatal},
        {"-4 from opening is another error", true, [] { NANDTestQueueResult(kNandCallOpen, -4); }, true,
         Log{kOpen + "-4"}, eUserResult_programmingError},
        {"a short read asks the player", true, [] { NANDTestQueueShort(kNandCallRead, 1); }, true,
         Log{kOpen + "0", "NANDRead(32) = 31", kClose + "0"}, eUserResult_promptCorruptOnLoad},
        {"no file to load", false, [] {}, true, Log{kOpen + "-12"}, eUserResult_fileDoesNotExist},
        {"the space check finds no room", false, [] { NANDTestQueueCheckAnswer(kNandCheckHomeBlocks); }, false,
         Log{kStatus + "-12", "NANDCheck(32, 1) answer 0x4 = 0"}, eUserResult_promptNotEnoughSpace},
        {"a write of the wrong length", true, [] { NANDTestQueueShort(kNandCallWrite, 32); }, false,
         Log{kStatus + "0", kOpen + "0", kWrite + "511456", kClose + "0"}, eUserResult_programmingError},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts with no file; existingFile cases save a good one first, and the outcome
        // is injected only after that, so it reaches the traced run and not goodFile's save.
        std::filesystem::remove(flashPath("moonv.bin"));
        if (c.existingFile)
            goodFile();
        c.inject();
        eUserResult result;
        const Log calls = trace([&] { return c.isLoad ? load() : save(); }, result);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(result, c.result);
        // A machine left at a prompt is ended for the next case.
        testReset();
        EXPECT_EQ(gLoadSave.mCurrent, nullptr);
        // Resets the test flash layer before the next case and installs the fixture's answer loop
        // again.
        NANDTestReset();
        LoadSave::setNandErrorLoop(savetest::sAnswers::loop);
    }
}

TEST_F(StateMachineTest, ADamagedFileOnLoadIsDeletedOnRequestOrFoundGone)
{
    // The first damaged file is deleted on request. The second is removed before the response, so
    // the delete finds nothing and reports no file. The third is kept when the player continues
    // without loading.
    goodFile();
    // A read one byte short is what stops the load at the damaged-file prompt.
    NANDTestQueueShort(kNandCallRead, 1);
    ASSERT_EQ(load(), eUserResult_promptCorruptOnLoad);
    eUserResult result;
    EXPECT_EQ(trace([] { return internalContinue(eUserResponse_deleteCorruptFileOnLoad); }, result),
              Log{"NANDDelete(moonv.bin) = 0"});
    EXPECT_EQ(result, eUserResult_corruptFileDeleted);
    EXPECT_FALSE(std::filesystem::exists(flashPath("moonv.bin")));

    goodFile();
    NANDTestQueueShort(kNandCallRead, 1);
    ASSERT_EQ(load(), eUserResult_promptCorruptOnLoad);
    std::filesystem::remove(flashPath("moonv.bin"));
    EXPECT_EQ(internalContinue(eUserResponse_deleteCorruptFileOnLoad), eUserResult_fileDoesNotExist);

    goodFile();
    NANDTestQueueShort(kNandCallRead, 1);
    ASSERT_EQ(load(), eUserResult_promptCorruptOnLoad);
    EXPECT_EQ(internalContinue(eUserResponse_continueWithoutLoading), eUserResult_continuedWithoutLoading);
    EXPECT_TRUE(std::filesystem::exists(flashPath("moonv.bin")));
}

// Over a save or on the first one, where the damaged write's file is the one
// just created.
TEST_F(StateMachineTest, DamageOnWritingDeletesAndSavesAgainOnRequest)
{
    for (const bool existing : {true, false})
    {
        SCOPED_TRACE(existing ? "over a save" : "the first save");
        std::filesystem::remove(flashPath("moonv.bin"));
        if (existing)
            goodFile();
        // A write result of -5 stops the save at the damaged-file prompt; the traced continue then
        // runs the whole new-file path, status -12 included, after the delete.
        NANDTestQueueResult(kNandCallWrite, -5);
        ASSERT_EQ(save(), eUserResult_promptCorruptOnSave);
        eUserResult result;
        const Log calls =
            trace([] { return internalContinue(eUserResponse_deleteCorruptFileOnSave); }, result);
        // The file still open from the failed write is closed before it is
        // deleted.
        EXPECT_EQ(calls, (Log{kClose + "0", "NANDDelete(moonv.bin) = 0", kStatus + "-12",
                              "NANDCheck(32, 1) answer 0x0 = 0", "NANDCreate(moonv.bin, 0x30, 0) = 0",
                              kOpen + "0", kWrite + "511488", kClose + "0"}));
        EXPECT_EQ(result, eUserResult_success);
        // The replacement has the full file size, not whatever the failed write left.
        EXPECT_EQ(readFlash("moonv.bin").size(), std::size_t(savetest::kFileSize));
    }
}

// Every write result that ends the save (the front end makes each the fatal
// flash error): the first save leaves no file in the folder (a created file
// not yet whole stays out of it; the next start's open removes what is left),
// a save over a file leaves it byte-identical.
TEST_F(StateMachineTest, AWriteResultThatEndsTheSaveLeavesNoFileOrThePreviousOne)
{
    // Busy and allocation failures are retried, so they end the save only when queued six times;
    // every other result ends it at the first write, and only the corrupt result maps to fatal.
    const struct
    {
        std::int32_t answer;
        int times;
        eUserResult result;
    } cases[] = {
        {kNandResultAccess, 1, eUserResult_programmingError},
        {kNandResultAllocFailed, 6, eUserResult_programmingError},
        {kNandResultBusy, 6, eUserResult_programmingError},
        {kNandResultCorrupt, 1, eUserResult_fatal},
        {kNandResultInvalid, 1, eUserResult_programmingError},
        {kNandResultMaxBlocks, 1, eUserResult_programmingError},
        {kNandResultNoEntry, 1, eUserResult_programmingError}, // one the save does not list
        {kNandResultUnknown, 1, eUserResult_programmingError},
        {kNandResultFatal, 1, eUserResult_programmingError},
        {0, 1, eUserResult_programmingError}, // no bytes written
    };
    goodFile();
    // Captured once and written back for each existing case, so every case compares against the
    // same bytes.
    const std::vector<std::uint8_t> good = readFlash("moonv.bin");
    for (const bool existing : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE(std::string(existing ? "over a save: " : "the first save: ") +
                         std::to_string(c.answer) + " x" + std::to_string(c.times));
            // A fill unlike good's pattern, so any byte of the new data reaching the file would
            // show in the comparison.
            std::memset(mData.mBytes, 0x5A, sizeof mData.mBytes);
            // Removing the whole folder also clears temporaries left by the previous case.
            std::filesystem::remove_all(mEnv.mFlash);
            std::filesystem::create_directories(mEnv.mFlash);
            if (existing)
                writeFlash("moonv.bin", good);
            NANDTestQueueResult(kNandCallWrite, c.answer, c.times);
            EXPECT_EQ(save(), c.result);
            if (existing)
                EXPECT_EQ(readFlash("moonv.bin"), good);
            else
                EXPECT_FALSE(std::filesystem::exists(flashPath("moonv.bin")));
            // One leftover temporary after a failed first save, none after a failed save over a
            // file.
            EXPECT_EQ(temporaries(), existing ? 0 : 1);
            // The next start loads the file, or finds none: a new game.
            NANDTestReset();
            EXPECT_EQ(load(), existing ? eUserResult_success : eUserResult_fileDoesNotExist);
            EXPECT_EQ(temporaries(), 0);
        }
}

TEST_F(StateMachineTest, AResponseThePromptDoesNotListIsAProgrammingError)
{
    goodFile();
    NANDTestQueueResult(kNandCallWrite, -5);
    ASSERT_EQ(save(), eUserResult_promptCorruptOnSave);
    // The load prompt's response does not belong to the save prompt, so the machine is ended and
    // its state and write buffer released; the second response then has no machine to continue.
    EXPECT_EQ(internalContinue(eUserResponse_deleteCorruptFileOnLoad), eUserResult_programmingError);
    EXPECT_EQ(gLoadSave.mCurrent, nullptr);
    EXPECT_EQ(gLoadSave.mWriteBuffer, nullptr);
    EXPECT_EQ(internalContinue(eUserResponse_deleteCorruptFileOnSave), eUserResult_programmingError);
}

TEST_F(StateMachineTest, RequestsWithoutAnAlignedWholeBufferAreRefused)
{
    // Status 2 is a null buffer, 3 a buffer one byte off its start, 4 a size of 0 or 33. Both load
    // and save refuse each, and the status is read from the load's diagnostic.
    const struct
    {
        void* buffer;
        int size;
        int status;
    } cases[] = {{nullptr, 32, 2}, {mData.mBytes + 1, 32, 3}, {mData.mBytes, 0, 4}, {mData.mBytes, 33, 4}};
    for (const auto& c : cases)
    {
        sInternal request = mData.request(c.buffer);
        // Set after request so the case's own buffer and size are the ones checked.
        request.mBuffer = c.buffer;
        request.mSize = c.size;
        EXPECT_EQ(internalLoadDo(cFxString<char>("moonv.bin"), request, mHeap), eUserResult_bufferRefused);
        EXPECT_EQ(request.mDiagnostic.mStatus, c.status);
        EXPECT_EQ(internalSaveDo(cFxString<char>("moonv.bin"), request, mHeap, true), eUserResult_bufferRefused);
    }
}

// A damaged write never destroys the last good file.
TEST_F(StateMachineTest, AFailedWriteLeavesThePreviousFileByteIdentical)
{
    goodFile();
    const std::vector<std::uint8_t> good = readFlash("moonv.bin");
    for (int i = 0; i < savetest::kBufferSize; ++i)
        mData.mBytes[i] = 0x5A;

    NANDTestQueueResult(kNandCallWrite, -5);
    ASSERT_EQ(save(), eUserResult_promptCorruptOnSave);
    // Declining at the prompt leaves the earlier file as it was.
    EXPECT_EQ(internalContinue(eUserResponse_continueWithoutSavingCorrupt), eUserResult_continuedWithoutSaving);
    EXPECT_EQ(readFlash("moonv.bin"), good);

    // A write 100 bytes short ends the save at once with no prompt, and leaves no temporary.
    NANDTestQueueShort(kNandCallWrite, 100);
    EXPECT_EQ(save(), eUserResult_programmingError);
    EXPECT_EQ(readFlash("moonv.bin"), good);
    EXPECT_EQ(temporaries(), 0);

    // What a process killed between the write and the close leaves beside
    // the file (platform_tests shows a real one): the next load removes it.
    writeFlash(".moonv.bin.99999.1.nandtmp", std::vector<std::uint8_t>(4096, 0x5A));
    EXPECT_EQ(temporaries(), 1);
    EXPECT_EQ(load(), eUserResult_success);
    EXPECT_EQ(temporaries(), 0);
}

} // namespace
