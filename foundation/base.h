#pragma once

// Start-up and shutdown of the engine base as one unit: debug streams,
// memory, the file layer, the disc and the mounts "nand" (flash memory) and
// "app" (disc).

#include "foundation/files/logical_file_system.h"

extern bool gHcBootFromCdDvd;  // handed to the disc's init
extern bool gHcUseMemoryStick; // recorded; nothing reads it

extern cFxLogicalFileSystem gHcAppLogicalFileSystemForNand;  // "nand"
extern cFxLogicalFileSystem gHcAppLogicalFileSystem;         // "app"
extern cFxLogicalFileSystem gHcAppFallbackLogicalFileSystem; // constructed, never mapped

// Shuts the reflection registry's pseudonyms down; installed by the
// reflection layer, null (nothing to do) without it.
extern void (*gHcMetaDataRegistryShutdown)();

// The first call of main; the first two arguments are not used. Reports no
// failure: a mount that cannot be made leaves error 0xE0030006.
void hcBaseInit(unsigned int, const char*, bool bootFromCdDvd, bool useMemoryStick);

// Undoes hcBaseInit (the "nand" mount stays mapped) and shuts the heaps down;
// afterwards operator delete does nothing. The last step of the fatal stop's
// tidy-up.
void hcBaseShutdown();
