/*
 * Holds the engine base's flags, mounts and shutdown hook, and brings the base up and down in a
 * fixed order. The debug stream comes first, memory before the file layer, and the physical disc
 * before "app" is mounted on it. Shutdown runs broadly in reverse, with the second memory area
 * last.
 */
#include "foundation/base.h"

#include "foundation/configuration.h"
#include "foundation/debug/debug_stream.h"
#include "foundation/files/disc_file_system.h"
#include "foundation/files/file.h"
#include "foundation/files/flash_file_system.h"
#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/memory_heap.h"

bool gHcBootFromCdDvd = false;
bool gHcUseMemoryStick = false;

// In this order, as the engine base's static initialisation makes them.
cFxLogicalFileSystem gHcAppLogicalFileSystemForNand;
cFxLogicalFileSystem gHcAppLogicalFileSystem;
cFxLogicalFileSystem gHcAppFallbackLogicalFileSystem;

void (*gHcMetaDataRegistryShutdown)() = nullptr;

void hcBaseInit(unsigned int, const char*, bool bootFromCdDvd, bool useMemoryStick)
{
    gHcBootFromCdDvd = bootFromCdDvd;
    gHcUseMemoryStick = useMemoryStick;
    cDebugStream::init();
    hcBaseEnsureMemoryInitialised();
    cFxFile::init();
    // Reads the flag stored just above.
    gFxOSPhysicalFileSystem.init(gHcBootFromCdDvd);
    gHcAppLogicalFileSystemForNand.map(cFxName<char>("nand"), gFxWiiNandFileSystem, cFxPath("@nand:"), 0);
    gHcAppLogicalFileSystem.map(cFxName<char>("app"), gFxOSPhysicalFileSystem, cFxPath("@os:"), 0);
}

void hcBaseShutdown()
{
    // The configuration table lives in the main heap, so it is freed before hcShutdownMemory.
    cHcConfiguration::mSingleInstance.shutdown();
    gHcAppLogicalFileSystem.unmap();
    gFxOSPhysicalFileSystem.shutdown();
    cFxFile::shutdown();
    if (gHcMetaDataRegistryShutdown)
        gHcMetaDataRegistryShutdown();
    hcShutdownMemory();
    cDebugStream::shutdown();
    if (gHcMem2Memory)
        gHcMem2Memory->shutdown();
}
