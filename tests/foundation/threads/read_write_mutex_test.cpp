/*
 * Checks the read-write lock built with 32 reader slots. Up to 32 readers may hold it at once and
 * the 33rd waits; a writer shuts out readers and other writers; a writer may nest write locks and
 * take read locks of its own; and a writer waits for readers to leave. cBlockingProbe runs a lock
 * attempt on another thread, so a test can tell whether it stays blocked or finishes once the
 * holder lets go. A last test runs six threads of random reads and writes and counts any overlap
 * it sees.
 */
#include "foundation/threads/read_write_mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "tests/support/blocking_probe.h"
#include "tests/support/threaded_tests.h"

namespace
{

// Number of reader slots each lock is built with; the first test needs exactly this many readers
// to fill them.
constexpr unsigned int kSlots = 32;

ENGINE_TEST_SUITE_STARTS_THREADS(FxReadWriteMutexTest);
TEST(FxReadWriteMutexTest, ThirtyThirdConcurrentReaderBlocksUntilOneLeaves)
{
    cFxReadWriteMutex lock(kSlots);
    // allReading reaches zero only once all 32 readers hold a read lock, so the probe starts with
    // every slot taken; leave keeps them inside until the probe has been seen blocked.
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
    // One count-down frees all 32 readers; once any of them unlocks, a slot opens for the extra
    // reader.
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
    // The probe must block, which shows the writer's own read unlock gave no slot back.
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
    // After one of two write unlocks the lock is still held, so the reader must still wait.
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
    // A single reader inside is enough to keep the writer out.
    EXPECT_TRUE(writer.staysBlocked());
    lock.unlockRead();
    EXPECT_TRUE(writer.finishes());
}

// Readers and writers (some nesting, some reading inside their write lock)
// hammer one lock. A writer never meets anyone inside, a reader never meets a
// writer, every thread gets through, and the plain counter written under the
// write lock is seen whole (the Tsan build checks the ordering).
TEST(FxReadWriteMutexTest, ConcurrentReadersAndWritersKeepTheirExclusion)
{
    cFxReadWriteMutex lock(kSlots);
    std::atomic<int> readersInside{0};
    std::atomic<int> writersInside{0};
    std::atomic<int> violations{0};
    int guarded = 0;
    constexpr int kThreads = 6;
    constexpr int kSteps = 4000;
    auto traffic = [&](unsigned seed)
    {
        std::mt19937 random(seed);
        for (int step = 0; step < kSteps; ++step)
        {
            if (random() % 4 == 0)
            {
                lock.lockWrite();
                // fetch_add returns the previous count, so anything but 0 means another writer is
                // inside; any reader inside at this point is a violation too.
                if (writersInside.fetch_add(1) != 0 || readersInside.load() != 0)
                    ++violations;
                const bool nest = random() % 2 == 0;
                if (nest)
                {
                    // Nested write and read locks by the same writer must pass at once, or this
                    // thread would wait on itself.
                    lock.lockWrite();
                    lock.lockRead();
                }
                // guarded is a plain int written only under the write lock, so an unordered access
                // here would show in a Tsan build.
                ++guarded;
                if (nest)
                {
                    lock.unlockRead();
                    lock.unlockWrite();
                }
                writersInside.fetch_sub(1);
                lock.unlockWrite();
            }
            else
            {
                lock.lockRead();
                readersInside.fetch_add(1);
                // guarded only grows from 0, so its check never counts a violation; reading it
                // makes each reader touch the writers' plain counter under the read lock.
                if (writersInside.load() != 0 || guarded < 0)
                    ++violations;
                readersInside.fetch_sub(1);
                lock.unlockRead();
            }
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(traffic, 500u + static_cast<unsigned>(t));
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(violations.load(), 0);
    // The final read of guarded takes the write lock, so it is ordered after every writer's
    // update.
    lock.lockWrite();
    EXPECT_GT(guarded, 0);
    lock.unlockWrite();
}

} // namespace
