/*
 * Checks that file-layer start-up maps @app and @os to the OS physical file system and @nand to
 * the Wii NAND file system, with no fallback mapping and no disc boot flag. It also checks that
 * hcBaseShutdown unmaps app and os, leaves nand on the NAND file system and clears the file-handle
 * mutex.
 */
#include "foundation/base.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "foundation/files/disc_file_system.h"
#include "foundation/files/flash_file_system.h"
#include "tests/foundation/file_test_environment.h"
#include "tests/support/threaded_tests.h"

namespace
{

// Resolves a logical path to the physical file system behind it. Returns null when makePhysical
// fails, and discards the physical path it produces.
cFxPhysicalFileSystem* deviceOf(const char* path)
{
    cFxPhysicalFileSystem* device = nullptr;
    cFxString<char> physical;
    return cFxPath(path).makePhysical(device, physical) ? device : nullptr;
}

ENGINE_TEST_STARTS_THREADS(FileLayerTest, StartUpMountsTheDiscAndTheFlashMemory);
TEST_F(FileLayerTest, StartUpMountsTheDiscAndTheFlashMemory)
{
    EXPECT_EQ(deviceOf("@app:Scripts/appConfig.lua"), &gFxOSPhysicalFileSystem);
    EXPECT_EQ(deviceOf("@nand:save.bin"), &gFxWiiNandFileSystem);
    // The @os prefix resolves to the same OS physical file system as @app.
    EXPECT_EQ(deviceOf("@os:Scripts/appConfig.lua"), &gFxOSPhysicalFileSystem);
    EXPECT_FALSE(gHcAppFallbackLogicalFileSystem.isMapped());
    EXPECT_FALSE(gHcBootFromCdDvd);
    EXPECT_NE(cFxFileHandle::mMutex, nullptr);
}

ENGINE_TEST_STARTS_THREADS(FileLayerTest, ShutdownUnmapsTheDiscButKeepsTheFlashMemory);
TEST_F(FileLayerTest, ShutdownUnmapsTheDiscButKeepsTheFlashMemory)
{
    // The threadsafe style runs the child as a fresh run of the test binary, which death tests
    // need once the process has threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Shutdown takes the heaps down (from then on nothing may allocate through
    // operator new), so it runs in a child process that ends without running
    // the program's exit handlers.
    EXPECT_EXIT(
        {
            printStopTextAtExit();
            std::filesystem::remove_all(cFileTestEnvironment::get().mBase); // no exit handlers run here
            hcBaseShutdown();
            cFxLogicalFileSystem* nand = cFxLogicalFileSystem::find(cFxName<char>("nand"));
            bool ok = cFxLogicalFileSystem::find(cFxName<char>("app")) == nullptr &&
                      cFxLogicalFileSystem::find(cFxName<char>("os")) == nullptr && nand &&
                      nand->getPhysicalFileSystem() == &gFxWiiNandFileSystem &&
                      cFxFileHandle::mMutex == nullptr;
            std::_Exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
