// The boot's movie: one 640 × 448 frame of the asset tool's test pattern
// decoded and drawn by the movie player (read-ahead from the disc, run-length
// decoding into the RGB565 texture, a full-frame textured quad through the
// software graphics processor), and the decoding alone; the reference is a
// memcpy of the decoded frame's bytes. Each reports frames per second: the
// boot needs at least ten times the movie's 60.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/dvd/dvd.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/mtx.h"
#include "platform/thp/thp.h"
#include "platform/thp/thp_container.h"
#include "platform/vi/vi.h"
#include "tools/asset/movie_pattern.h"
#include "tools/asset/texel_encoder.h"
#include "tools/asset/texel_format.h"

namespace fs = std::filesystem;

namespace
{

constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 448;
constexpr uint32_t kFrames = 60;

std::vector<uint8_t> codedFrame(uint32_t index)
{
    const Asset::sTexelFormat& format = *Asset::findTexelFormat("RGB565");
    // The texel buffer is sized for one RGB565 level at 640 × 448; the encoded level is then
    // passed through thp::encodeFrame.
    std::vector<uint8_t> texels(Asset::levelSize(format, kWidth, kHeight));
    Asset::encodeLevel(format, Asset::moviePatternFrame(index, kWidth, kHeight), nullptr, texels.data());
    return thp::encodeFrame(texels.data(), texels.size());
}

// A one-second movie on a disc of its own.
struct sMovieDisc
{
    // The process id in the folder name keeps concurrent runs from sharing a disc folder.
    fs::path root = fs::temp_directory_path() / ("movie_frame_bench_" + std::to_string(getpid()));
    sMovieDisc()
    {
        std::vector<std::vector<uint8_t>> frames;
        for (uint32_t i = 0; i < kFrames; ++i)
            frames.push_back(codedFrame(i));
        // 60 frames at 60 per second make a one-second movie.
        const std::vector<uint8_t> file = thp::writeMovie(60, kWidth, kHeight, frames);
        fs::create_directories(root);
        std::ofstream(root / "bench.thp", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        // Setting the disc root lets THPSimpleOpen find "bench.thp" by its bare name.
        DVDSetDiscRoot(root.c_str());
    }
    ~sMovieDisc()
    {
        DVDSetDiscRoot(nullptr);
        fs::remove_all(root);
    }
};

void setUpFrame()
{
    GXHostReset();
    GXSetViewport(0, 0, kWidth, kHeight, 0, 1);
    GXSetScissor(0, 0, kWidth, kHeight);
    GXSetCullMode(GX_CULL_NONE);
}

void BM_MoviePlayerDecodeAndDraw(benchmark::State& state)
{
    sMovieDisc disc;
    setUpFrame();
    VIHostReset();
    VIHostSetClock(eVIHostClock::deterministic);
    VIInit();
    THPSimpleInit(0);
    std::vector<uint8_t> buffer;
    GXRenderModeObj mode{};
    mode.fbWidth = kWidth;
    mode.efbHeight = kHeight;
    auto open = [&]
    {
        THPSimpleOpen("bench.thp");
        // The 32 spare bytes let the buffer start be moved to a 32-byte boundary. For example, an
        // address that is 8 past a boundary moves by (32 − 8) % 32 = 24, and an aligned one by 0.
        buffer.assign(THPSimpleCalcNeedMemory() + 32, 0);
        THPSimpleSetBuffer(buffer.data() + (32 - reinterpret_cast<uintptr_t>(buffer.data()) % 32) % 32);
    };
    open();
    for (auto _ : state)
    {
        VIHostStepRetrace();
        const int32_t answer = THPSimpleDecode(0);
        if (answer == THP_SIMPLE_DECODE_READ_AHEAD || answer == THP_SIMPLE_DECODE_READ_DIRECT)
            THPSimplePreLoad(false);
        THPSimpleDrawCurrentFrame(&mode, 0, 0, kWidth, kHeight);
        // Waiting for the draw keeps the quad's rasterising in the iteration.
        GXDrawDone();
        // On the last frame (index 59) the movie is reopened with the timing paused, so playback
        // never runs past its end and the reopen cost stays out of the figure.
        if (THPSimpleGetCurrentFrame() + 1 == int32_t(kFrames))
        {
            state.PauseTiming();
            open();
            state.ResumeTiming();
        }
    }
    THPSimpleQuit();
    VIHostReset();
    // kIsRate turns the iteration count into frames drawn per second.
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MoviePlayerDecodeAndDraw)->Unit(benchmark::kMillisecond);

void BM_MovieDecodeOnly(benchmark::State& state)
{
    const std::vector<uint8_t> coded = codedFrame(10);
    thp::sHeader header;
    header.width = kWidth;
    header.height = kHeight;
    std::vector<uint8_t> out(thp::decodedSize(header));
    for (auto _ : state)
    {
        thp::decodeFrame(coded.data(), coded.size(), header, out.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MovieDecodeOnly)->Unit(benchmark::kMicrosecond);

void BM_MemcpyFramePixels(benchmark::State& state)
{
    // 640 × 448 × 2 = 573,440 bytes, since RGB565 takes two bytes per pixel, the same size as a
    // decoded frame.
    std::vector<uint8_t> from(kWidth * kHeight * 2, 0x5A), to(kWidth * kHeight * 2);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MemcpyFramePixels)->Unit(benchmark::kMicrosecond);

} // namespace
