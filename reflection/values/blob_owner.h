#pragma once

// cDeltaBlobOwner: the base of reflected classes that receive a raw binary
// block while loading (images, palettes, vertex arrays). The loader asks the
// owner for a buffer, copies the block into it and then calls releaseBlob.
//
// It has no virtual destructor and no data besides its virtual table: owners
// are destroyed through their own class records, never through this base.

#include "reflection/types/delta_records.h"

class cDeltaBlobOwner
{
public:
    // Provides (allocating if it must) the buffer for the block and its size
    // in bytes. The loader passes false and true; owners forward them to
    // their heap as allocation options.
    virtual void acquireBlob(void*& data, int& size, bool, bool) = 0;
    // -1: no particular heap.
    virtual int getBlobHeapSize() { return -1; }
    // Called once the block has been read, with the bytes the file held for
    // it (at most the size acquired), so that an owner whose declared size
    // runs past its data can tell.
    virtual void blobFilled(int) {}
    // Called once the block has been read.
    virtual void releaseBlob() {}

protected:
    ~cDeltaBlobOwner() = default;
};

// The records of cDeltaBlobOwner, registered with the built-in types.
sDeltaType* getTypeMetaData_cDeltaBlobOwner();
sDeltaClass* getMetaData_cDeltaBlobOwner();
