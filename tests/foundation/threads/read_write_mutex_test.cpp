#include "foundation/threads/read_write_mutex.h"

#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "tests/support/blocking_probe.h"

namespace
{

constexpr unsigned int kSlots = 32;

TEST(FxReadWriteMutexTest, ThirtyThirdConcurrentReaderBlocksUntilOneLeaves)
{
    cFxReadWriteMutex lock(kSlots);
    std::latch allReading(kSlots);
    std::latch leave(1);
    std::vector<std::thread> readers;
    for (unsigned int i = 0; i < kSlots; ++i)
    {
        readers.emplace_back(
            [&]
            {
                lock.lockRead();
                allReading.count_down();
                leave.wait();
                lock.unlockRead();
            });
    }
    allReading.wait();

    cBlockingProbe extra(
        [&]
        {
            lock.lockRead();
            lock.unlockRead();
        });
    EXPECT_TRUE(extra.staysBlocked());
    leave.count_down();
    EXPECT_TRUE(extra.finishes());
    for (std::thread& reader : readers)
    {
        reader.join();
    }
}

TEST(FxReadWriteMutexTest, WriterExcludesReadersAndOtherWriters)
{
    cFxReadWriteMutex lock(kSlots);
    lock.lockWrite();
    cBlockingProbe reader(
        [&]
        {
            lock.lockRead();
            lock.unlockRead();
        });
    cBlockingProbe writer(
        [&]
        {
            lock.lockWrite();
            lock.unlockWrite();
        });
    EXPECT_TRUE(reader.staysBlocked());
    EXPECT_TRUE(writer.staysBlocked());
    lock.unlockWrite();
    EXPECT_TRUE(reader.finishes());
    EXPECT_TRUE(writer.finishes());
}

TEST(FxReadWriteMutexTest, WritersOwnReadLocksPassWithoutFreeingASlot)
{
    cFxReadWriteMutex lock(kSlots);
    lock.lockWrite();
    lock.lockRead(); // would wait for its own slots for ever, had it counted
    lock.unlockRead();
    // Had that unlock given a slot back, this reader would get in mid-write.
    cBlockingProbe reader(
        [&]
        {
            lock.lockRead();
            lock.unlockRead();
        });
    EXPECT_TRUE(reader.staysBlocked());
    lock.unlockWrite();
    EXPECT_TRUE(reader.finishes());
}

TEST(FxReadWriteMutexTest, NestedWriteLocksReleaseReadersOnlyAtTheOuterUnlock)
{
    cFxReadWriteMutex lock(kSlots);
    lock.lockWrite();
    lock.lockWrite();
    cBlockingProbe reader(
        [&]
        {
            lock.lockRead();
            lock.unlockRead();
        });
    EXPECT_TRUE(reader.staysBlocked());
    lock.unlockWrite();
    EXPECT_TRUE(reader.staysBlocked());
    lock.unlockWrite();
    EXPECT_TRUE(reader.finishes());
}

TEST(FxReadWriteMutexTest, WriterWaitsForReadersToLeave)
{
    cFxReadWriteMutex lock(kSlots);
    lock.lockRead();
    cBlockingProbe writer(
        [&]
        {
            lock.lockWrite();
            lock.unlockWrite();
        });
    EXPECT_TRUE(writer.staysBlocked());
    lock.unlockRead();
    EXPECT_TRUE(writer.finishes());
}

} // namespace
