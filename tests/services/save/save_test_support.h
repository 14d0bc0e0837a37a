// The save tests' fixture: an empty flash home directory, a test disc with a
// defaults script and the banner's palette files, fixed build stamps (so that
// checksums are fixed figures), the flash stand-in's log, and an error loop
// that answers as the player would.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/nand/nand.h"
#include "platform/os/reset.h"
#include "services/save/load_save.h"
#include "services/save/save_mngr.h"
#include "tests/foundation/file_test_environment.h"

namespace savetest
{

// One header of 32 bytes plus the data: 511456 + 32 = 511488.
constexpr int kFileSize = 511488;
constexpr int kBufferSize = 511456;

// Builds a disc image file. Its 32-byte header holds seven big-endian words: the first is the
// magic value, then 1, width, height, 5, the pixel offset 32 and the pixel byte count. Two bytes
// per pixel follow. For 192 x 64, that is 24576 pixel bytes. Each pixel byte is i * 7 + seed
// truncated to a byte, so the banner and the icon differ.
inline std::vector<std::uint8_t> palette(std::uint32_t width, std::uint32_t height, std::uint8_t seed)
{
    const std::uint32_t size = width * height * 2; // RGB5A3
    std::vector<std::uint8_t> bytes(32 + size);
    // Writes v big-endian at `at`, most significant byte first.
    auto put = [&](std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
    };
    put(0, 0x45545031u);
    put(4, 1);
    put(8, width);
    put(12, height);
    put(16, 5);
    put(20, 32);
    put(24, size);
    for (std::uint32_t i = 0; i < size; ++i)
        bytes[32 + i] = std::uint8_t(i * 7 + seed);
    return bytes;
}

// Answers every flash error: records it and holds A, unless it is fatal or
// A has already left for the data management screen.
struct sAnswers
{
    static inline std::vector<int> sErrors;
    static inline int sDataManager = 0;

    // Up to 8 rounds: read the error status, and stop on no error or once the data-manager hook
    // has run. Otherwise record the error and stop if it is fatal, else acknowledge it and read
    // again. The round limit ends the loop if acknowledging never clears the error.
    static void loop()
    {
        for (int turn = 0; turn < 8; ++turn)
        {
            bool fatal = false;
            LoadSave::eNandError error;
            LoadSave::GetErrorStatus(fatal, error);
            if (error == LoadSave::eNandError_none || sDataManager > 0)
                return;
            sErrors.push_back(int(error));
            if (fatal)
                return;
            LoadSave::userAcknowledgedError();
        }
    }
    static void dataManager() { ++sDataManager; }
};

class SaveTest : public ::testing::Test
{
protected:
    cFileTestEnvironment& mEnv = cFileTestEnvironment::get();

    void SetUp() override
    {
        std::filesystem::remove_all(mEnv.mFlash);
        std::filesystem::create_directories(mEnv.mFlash);
        NANDTestReset();
        LoadSave::testReset();
        LoadSave::testSetBuildStamps("Nov  3 2009", "14:36:14");
        // Holds one table of each kind plus an `other` table.
        const std::string defaults = "g_defaultSaveData = {\n"
                                     "  strings = { lastGamestate = 'lobby' },\n"
                                     "  bools = { rumbleOn = true },\n"
                                     "  floats = { musicVolume = 0.5 },\n"
                                     "  ints = { bestLap = 90 },\n"
                                     "  other = { ignored = 1 },\n"
                                     "}\n";
        mEnv.writeDiscFile("Scripts/Entity/Engine/engine_defaultSaveData.lua",
                           std::vector<unsigned char>(defaults.begin(), defaults.end()));
        mEnv.writeDiscFile("textures/banner.tpl", palette(192, 64, 1));
        mEnv.writeDiscFile("textures/icon.tpl", palette(48, 48, 2));
        sAnswers::sErrors.clear();
        sAnswers::sDataManager = 0;
        LoadSave::setNandErrorLoop(sAnswers::loop);
        OSHostSetReturnToDataManagerHook(sAnswers::dataManager);
    }

    // Undoes SetUp's global hooks and stamps, so later tests start without them.
    void TearDown() override
    {
        LoadSave::testReset();
        LoadSave::testSetBuildStamps(nullptr, nullptr);
        NANDTestReset();
        OSHostSetReturnToDataManagerHook(nullptr);
    }

    std::filesystem::path flashPath(const std::string& name) const { return mEnv.mFlash / name; }

    // A missing file reads as an empty vector, because the unopened stream's iterator starts at
    // its end.
    std::vector<std::uint8_t> readFlash(const std::string& name) const
    {
        std::ifstream in(flashPath(name), std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    // Replaces any existing file of that name with exactly these bytes.
    void writeFlash(const std::string& name, const std::vector<std::uint8_t>& bytes) const
    {
        std::ofstream(flashPath(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // Counts the `.nandtmp` entries directly in the flash folder.
    int temporaries() const
    {
        int n = 0;
        for (const auto& entry : std::filesystem::directory_iterator(mEnv.mFlash))
            n += entry.path().extension() == ".nandtmp";
        return n;
    }
};

// A 32-byte aligned buffer of the save buffer's size.
struct sBuffer
{
    alignas(32) std::uint8_t mBytes[kBufferSize] = {};
    // The size is always kBufferSize, even for a caller's buffer, so that buffer must hold at
    // least 511456 bytes.
    LoadSave::sInternal request(void* buffer = nullptr)
    {
        LoadSave::sInternal r;
        r.mName = cFxString<char>("moonv.bin");
        r.mBuffer = buffer ? buffer : mBytes;
        r.mSize = kBufferSize;
        return r;
    }
};

} // namespace savetest
