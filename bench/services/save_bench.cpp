// Saving the profile: the file checksum over the 511,488 bytes in MB/s beside
// a memcpy of the same bytes, and a whole save through the flash state
// machine (status, open, checksum, write to a temporary, sync and rename at
// close) beside writing, syncing and renaming the same bytes directly with
// the host's calls. Both saves run in a temporary flash root on the same
// file system.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "foundation/base.h"
#include "foundation/memory/memory_config.h"
#include "platform/dvd/dvd.h"
#include "platform/nand/nand.h"
#include "services/save/load_save_states.h"

namespace
{

// The file is 32 bytes longer than the data, and the checksum call passes the data as beginning 32
// bytes into the file.
constexpr int kDataSize = 511456;
constexpr int kFileSize = 511488;
// setUp fills this once with (i * 31 + 7) truncated to a byte, for example i = 9 gives 286, stored
// as 30.
alignas(32) std::uint8_t gData[kDataSize];

struct sSetUp
{
    std::string mRoot;
    sSetUp()
    {
        // mkdtemp replaces the XXXXXX in place, and the same folder becomes both the disc root and
        // the flash root. If it cannot be made, the run aborts.
        char pattern[] = "/tmp/save_bench_XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            std::abort();
        mRoot = pattern;
        DVDSetDiscRoot(pattern);
        NANDSetRootDirectory(pattern);
        hcBaseInit(0, nullptr, false, false);
        for (int i = 0; i < kDataSize; ++i)
            gData[i] = std::uint8_t(i * 31 + 7);
    }
};

sSetUp& setUp()
{
    static sSetUp s;
    return s;
}

void checksumOfTheFile(benchmark::State& state)
{
    setUp();
    // The checksum input is a constant 0x5A buffer of the full file size, separate from gData.
    std::vector<std::uint8_t> file(kFileSize, 0x5A);
    CCRC32 crc;
    crc.Initialize();
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadSave::fileChecksum(crc, file.data(), file.data() + 32, kDataSize));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kFileSize);
}
BENCHMARK(checksumOfTheFile)->Unit(benchmark::kMicrosecond);

void memcpyOfTheFile(benchmark::State& state)
{
    std::vector<std::uint8_t> from(kFileSize, 0x5A), to(kFileSize);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), kFileSize);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kFileSize);
}
BENCHMARK(memcpyOfTheFile)->Unit(benchmark::kMicrosecond);

void saveThroughTheStateMachine(benchmark::State& state)
{
    setUp();
    cFxMemoryHeap& heap = *static_cast<cFxMemoryHeap*>(gHcMainMemory);
    for (auto _ : state)
    {
        // A fresh request is made each iteration around the same data. Any nonzero result marks
        // the run as failed, and the bytes counted are the full file size.
        LoadSave::sInternal request;
        request.mBuffer = gData;
        request.mSize = kDataSize;
        if (LoadSave::internalSaveDo(cFxString<char>("moonv.bin"), request, heap, true) != 0)
            state.SkipWithError("the save failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kFileSize);
}
// Real time is used because the save blocks in file-system syncs, which CPU time would not count.
BENCHMARK(saveThroughTheStateMachine)->Unit(benchmark::kMillisecond)->UseRealTime();

void writeSyncAndRenameDirectly(benchmark::State& state)
{
    const std::string directory = setUp().mRoot;
    const std::string path = directory + "/direct.bin", temporary = directory + "/.direct.bin.tmp";
    std::vector<std::uint8_t> file(kFileSize, 0x5A);
    for (auto _ : state)
    {
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        bool ok = fd >= 0 && write(fd, file.data(), kFileSize) == kFileSize && fsync(fd) == 0;
        // close is attempted only on a valid descriptor, and the rename happens only if the write,
        // the sync and the close all succeeded.
        ok = fd >= 0 && close(fd) == 0 && ok && rename(temporary.c_str(), path.c_str()) == 0;
        // Syncing the folder after the rename makes the new directory entry durable. The folder is
        // opened even after an earlier failure, and closed whenever it was opened.
        const int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = ok && dir >= 0 && fsync(dir) == 0;
        if (dir >= 0)
            close(dir);
        if (!ok)
            state.SkipWithError("the direct write failed");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * kFileSize);
}
BENCHMARK(writeSyncAndRenameDirectly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
