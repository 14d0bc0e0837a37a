#pragma once

// One file layer for the whole test program: hcBaseInit runs once, with the
// disc root and the flash root pointed at fresh temporary directories, so no
// test reads the sample disc or touches the user's data directory. Each test
// works in files of its own below those roots.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "foundation/base.h"
#include "foundation/debug/debug_stream.h"
#include "foundation/debug/error.h"
#include "foundation/files/file.h"
#include "platform/dvd/dvd.h"
#include "platform/nand/nand.h"

class cFileTestEnvironment
{
public:
    std::filesystem::path mBase;
    std::filesystem::path mDisc;
    std::filesystem::path mFlashRoot; // the flash root
    std::filesystem::path mFlash;     // its home directory, where relative flash paths lead

    static cFileTestEnvironment& get()
    {
        static cFileTestEnvironment environment;
        return environment;
    }

    // A disc file of the given bytes, below the disc root.
    void writeDiscFile(const std::string& path, const std::vector<unsigned char>& bytes) const
    {
        std::filesystem::path full = mDisc / path;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Bytes 0, 1, 2, ... (modulo 251, so that no pattern repeats at powers of 2).
    static std::vector<unsigned char> counting(std::size_t size)
    {
        std::vector<unsigned char> bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<unsigned char>(i % 251);
        return bytes;
    }

    std::vector<unsigned char> readFlashFile(const std::string& path) const
    {
        std::ifstream in(mFlash / path, std::ios::binary);
        return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
    }

private:
    cFileTestEnvironment() : mOwner(getpid())
    {
        char pattern[] = "/tmp/engine_file_test_XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        mBase = std::filesystem::canonical(pattern);
        mDisc = mBase / "disc";
        mFlashRoot = mBase / "flash";
        mFlash = mFlashRoot / "title" / "00010000" / "4d4f4f56" / "data";
        std::filesystem::create_directories(mDisc);
        std::filesystem::create_directories(mFlash);
        DVDSetDiscRoot(mDisc.c_str());
        NANDSetRootDirectory(mFlashRoot.c_str());
        hcBaseInit(0, nullptr, false, false);
    }

    ~cFileTestEnvironment()
    {
        // A forked death-test child exits through here too; only the process
        // that made the directories removes them.
        if (getpid() == mOwner)
        {
            std::error_code ec;
            std::filesystem::remove_all(mBase, ec);
        }
    }

    pid_t mOwner;
};

// Records every call of the file error callback and answers with mAnswer.
// When mClearDriveStatus is set, the answer 0 also puts the disc back (clears
// a forced drive status), as the player would before the game retries.
class cRecordingErrorCallback : public cFxFile::cErrorCallbackInterface
{
public:
    int handleError(const cFxFileHandle* handle, eErrorType type) override
    {
        mTypes.push_back(type);
        mHandles.push_back(handle);
        if (mAnswer == 0 && mClearDriveStatus)
            DVDTestClearDriveStatus();
        return mAnswer;
    }

    std::vector<int> mTypes;
    std::vector<const cFxFileHandle*> mHandles;
    int mAnswer = 0;
    bool mClearDriveStatus = false;
};

// Installs a recording callback for one test and starts every test with the
// file layer up and the drive hooks cleared.
class FileLayerTest : public ::testing::Test
{
protected:
    cFileTestEnvironment& mEnv = cFileTestEnvironment::get();
    cRecordingErrorCallback mCallback;

    void SetUp() override
    {
        cFxFile::setErrorInterface(&mCallback);
        cFxError::mLastErrorCode = 0;
    }

    void TearDown() override
    {
        cFxFile::setErrorInterface(nullptr);
        DVDTestClearDriveStatus();
        DVDTestFailReads(0);
        DVDTestSetCompletionDelay(0);
    }

    static std::int32_t discReadCount()
    {
        std::int32_t count = 0;
        DVDTestGetReadStats(&count, nullptr);
        return count;
    }
};

// Inside a death test's statement: the tidy-up of the fatal stop prints the
// stop text, so the death test's pattern can check it. The drive's worker
// thread runs in every test program, so death tests re-run the program
// ("threadsafe" style) instead of forking it.
inline void printStopTextAtExit()
{
    cDebugStream::mTidyupCallback.store([] { std::fprintf(stderr, "%s\n", cDebugStream::mStopBuf); });
}
