/*
 * Checks the fixed pool of slots behind cFxFileHandle's operator new and delete. new returns null
 * once all kHandleCount slots are taken and hands out the lowest free slot. Deleting an address
 * outside the pool changes nothing. cFxFile::open fails, reported as kOpenFailed, while the pool
 * is full. cIdleHandle does nothing and exists only to take a slot.
 */
#include "foundation/files/file_handle.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/debug/error.h"
#include "tests/foundation/file_test_environment.h"
#include "tests/support/threaded_tests.h"

namespace
{

class cIdleHandle : public cFxFileHandle
{
public:
    void close() override {}
    int readBytes(void*, int) override { return 0; }
    bool readBytesAsync(int, void*, int) override { return false; }
    bool pollAsync() override { return false; }
    bool waitAsync() override { return false; }
    int writeBytes(const void*, int) override { return -1; }
    bool flush() override { return true; }
    bool getCurrentPosition(int&) override { return false; }
    bool seekFromStart(int) override { return false; }
    bool seekFromCurrentPosition(int) override { return false; }
    bool seekFromEnd(int) override { return false; }
};

int slotOf(const void* handle)
{
    // The slot index is the pointer's distance from the start of mHandleBuf, for example 0 for the
    // first slot.
    return int(static_cast<const cFxFileHandle::sSlot*>(handle) - cFxFileHandle::mHandleBuf);
}

ENGINE_TEST_STARTS_THREADS(FileLayerTest, PoolHandsOutTheLowestFreeSlotUntilFull);
TEST_F(FileLayerTest, PoolHandsOutTheLowestFreeSlotUntilFull)
{
    std::vector<cFxFileHandle*> handles;
    // The loop ends when operator new returns null, that is, when the pool is exhausted.
    while (cFxFileHandle* h = new cIdleHandle)
        handles.push_back(h);
    ASSERT_EQ(handles.size(), std::size_t(cFxFileHandle::kHandleCount));
    EXPECT_EQ(slotOf(handles[0]), 0);
    EXPECT_EQ(slotOf(handles[255]), 255);

    // Slots 200 and 7 are freed; the next new takes 7, the lowest, and the one after takes 200.
    delete handles[200];
    delete handles[7];
    handles[7] = new cIdleHandle;
    EXPECT_EQ(slotOf(handles[7]), 7);
    handles[200] = new cIdleHandle;
    EXPECT_EQ(slotOf(handles[200]), 200);

    // An address outside the pool changes nothing.
    int outside;
    void* volatile address = &outside; // hidden from the compiler's own check
    cFxFileHandle::operator delete(address);
    // The pool is still full after the foreign delete, so new still yields null.
    EXPECT_EQ(new cIdleHandle, nullptr);

    for (cFxFileHandle* h : handles)
        delete h;
    // Deleting every handle frees every slot, so later tests start with an empty pool.
    for (unsigned char open : cFxFileHandle::mHandleOpen)
        ASSERT_EQ(open, 0);
}

ENGINE_TEST_STARTS_THREADS(FileLayerTest, OpenFailsWhileAllHandlesAreInUse);
TEST_F(FileLayerTest, OpenFailsWhileAllHandlesAreInUse)
{
    mEnv.writeDiscFile("pool/a.bin", cFileTestEnvironment::counting(64));
    std::vector<std::unique_ptr<cFxFile>> files;
    // Each open file holds one slot until all kHandleCount are taken.
    for (int i = 0; i < cFxFileHandle::kHandleCount; ++i)
    {
        files.push_back(std::make_unique<cFxFile>());
        ASSERT_TRUE(files.back()->open(cFxPath("@app:pool/a.bin"), 1, 0, nullptr, 0, 0)) << i;
    }
    cFxFile extra;
    EXPECT_FALSE(extra.open(cFxPath("@app:pool/a.bin"), 1, 0, nullptr, 0, 0));
    // The extra open fails with 0xE0030000 and reaches the callback exactly once.
    EXPECT_EQ(cFxError::mLastErrorCode, int32_t(0xE0030000u));
    ASSERT_EQ(mCallback.mTypes.size(), 1u);
    EXPECT_EQ(mCallback.mTypes[0], cFxFile::cErrorCallbackInterface::kOpenFailed);

    // 41 is closed before 40, yet the reopened file takes 40, the lowest free slot.
    files[41]->close();
    files[40]->close();
    ASSERT_TRUE(extra.open(cFxPath("@app:pool/a.bin"), 1, 0, nullptr, 0, 0));
    EXPECT_EQ(slotOf(extra.getFileHandle()), 40);
}

} // namespace
