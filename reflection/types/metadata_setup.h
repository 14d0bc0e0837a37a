#pragma once

// The once-only registration of every type record of the program.
//
// The registry runs both functions itself before its first lookup
// (cDeltaMetaDataRegistry::getRegistered), so registration does not depend
// on which static initialiser runs first. Each function sets a once-flag on
// its first call and returns at once afterwards.

// Registers the library's own records: the thirteen built-in value types
// and cDeltaBlobOwner.
void setupDeltaMetaData();

// Registers every type record of the program (the renderer's asset types and
// the library's built-in records again). The renderer's metadata supplies
// it; until that exists, the reflection library's weak default only sets its
// once-flag. A program that supplies its own must make sure the object file
// that defines it is linked: being a weak default, the library's one
// satisfies the reference otherwise.
void setupDrawMetaData();

// Objects whose construction runs the set-up functions, for files that want
// registration to happen during their own static initialisation.
class cDeltaSetupDeltaMetaData
{
public:
    cDeltaSetupDeltaMetaData() { setupDeltaMetaData(); }
};

class cDeltaSetupDrawMetaData
{
public:
    cDeltaSetupDrawMetaData() { setupDrawMetaData(); }
};
