#pragma once

// The heap interface that every long-lived allocation goes through, the
// description record of a heap and the byte helpers of the heap family.

class cFxMemoryHeap;

// Description of a heap, copied out by cFxMemoryHeap::getInfo.
class cFxMemoryHeapInfo
{
public:
    static constexpr int kNameSize = 64;

    cFxMemoryHeapInfo();

    // Starts a fresh description; the heap kind is left as it is.
    void init(const char* name, int size, cFxMemoryHeap* parent);

    char mName[kNameSize];
    int mUsedBytes; // includes in-region housekeeping
    int mFreeBytes;
    bool mOutOfBandHousekeeping; // housekeeping bytes are not counted while set
    int mHeapKind;               // 1 pass-through, 2 stack, 3 out-of-band stack,
                                 // 5 dynamic, 6 untracked stack, 7 binned
    cFxMemoryHeap* mParentHeap;
    bool mRegionFlag;
};

// Abstract heap. Callers hand the block size back when they free, so a kind
// need not store it.
class cFxMemoryHeap
{
public:
    typedef void (*tOutOfMemoryCallback)();
    typedef void (*tOutOfMemoryExtendedCallback)(cFxMemoryHeap* heap, int size, void* data);
    typedef void (*tAllocatedBlockFunction)(void* block, int size, void* context);

    cFxMemoryHeap();
    virtual ~cFxMemoryHeap();

    virtual bool shutdown() = 0;
    virtual void* alloc(int size) = 0;
    virtual void free(void* p, int size) = 0;
    virtual void* realloc(void* p, int oldSize, int newSize) = 0;
    virtual void* allocAligned(int size, int alignment) = 0;
    virtual void freeAligned(void* p, int size) = 0;
    virtual void* reallocAligned(void* p, int oldSize, int newSize, int alignment) = 0;
    virtual bool validate() const = 0;
    virtual void getInfo(cFxMemoryHeapInfo& info) const;
    virtual void outputStats(int stream) const;
    virtual void outputBlocks(int stream);
    virtual void forAllAllocated(tAllocatedBlockFunction fn, void* context) = 0;
    virtual void trackUse(bool, int);
    virtual bool isInitialized() const;
    virtual int getUsedBytes() const;
    virtual int getFreeBytes() const;
    virtual const char* getName() const;
    virtual bool isInAllocatedRange(void* p, int size);
    virtual void setOutOfMemoryCallback(tOutOfMemoryCallback callback);
    virtual void setOutOfMemoryExtendedCallback(tOutOfMemoryExtendedCallback callback, void* data);
    virtual bool isStackHeap();
    // The out-of-memory path shared by every kind: records the error, then runs
    // the plain and the extended callback of this heap. `heap` is the heap that
    // could not supply `size` bytes (this one, or the parent of a heap being
    // created).
    virtual void callOutOfMemoryCallbacks(cFxMemoryHeap* heap, int size);

    // Running totals of the block listing under way.
    static int mBlocks;
    static int mBytes;

protected:
    bool initBase(bool registerHeap);
    bool shutdownBase(bool unregisterHeap);
    // The start of a heap that takes its region from a parent: the base's
    // start, then the parent, which must be given (else an error naming the
    // heap, "<kind> heap '<name>' requires non-null parent heap", found at
    // file and line). False when either fails.
    bool initOnParent(const char* file, int line, const char* kind, const char* name,
                      const cFxMemoryHeap* parent);
    void reportMissingParent(const char* file, int line, const char* kind, const char* name) const;
    // For the kinds that lay their blocks out in one region: the heap is
    // initialised over the region's size bytes, taken from parent (null for
    // a region of the caller's).
    void adoptRegion(const char* name, int size, cFxMemoryHeap* parent);
    // The region goes back to the parent it came from, if any, and the heap
    // forgets its name and figures; the kind ends its own state first.
    void returnRegion(void* region, int size);
    // The error of a pointer handed to `call` ("free", "realloc") that is not
    // a block of this heap; `kind` names the heap kind ("Stack"), file and
    // line the place that found it.
    void reportInvalidPointer(const char* file, int line, const char* kind, const char* call,
                              const void* p) const;
    void addAllocBytes(int n);
    void removeAllocBytes(int n);
    void addHousekeepingBytes(int n);
    void removeHousekeepingBytes(int n);
    int alignUp(int value, int alignment) const;

    bool mInitialised;
    cFxMemoryHeapInfo mInfo;
    int mOutputStream;
    tOutOfMemoryCallback mOutOfMemoryCallback;
    tOutOfMemoryExtendedCallback mOutOfMemoryExtendedCallback;
    void* mOutOfMemoryCallbackData;

private:
    static void listBlock(void* block, int size, void* context);
};

class cFxMemoryUtils
{
public:
    // Ranges may overlap.
    static void* Copy(void* dst, const void* src, int n);
    static void* Set(void* dst, signed char value, int n);
};
