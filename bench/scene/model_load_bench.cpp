// Loading a model of 10,000 triangles from its binary file with
// cHcGeometry::load, as the game loads models (file layer, object stream,
// nodes, primitive sets built from their blocks, temporaries freed), beside
// reading the same file's bytes into memory through the file layer and a
// memcpy of them. The model is written by the asset tool's model writer: a
// grid of 100 × 50 quads, position, normal and texture coordinate per
// vertex, as 50 strips joined into one primitive set.

#include <benchmark/benchmark.h>

#include "bench/support/model_disc.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/files/file.h"
#include "scene/geometry/geometry.h"

namespace
{

constexpr int kColumns = 100;
constexpr int kRows = 50;
constexpr int kTriangles = 2 * kColumns * kRows;

std::string gridDescription()
{
    std::string text = "SourceLToPTransform = [1 0 0 0, 0 1 0 0, 0 0 1 0, 0 0 0 1]\n"
                       "TransformDependency = [-1]\nTransformName = [Grid]\n"
                       "Root cHcSceneGraphNode {\n Child cHcGeometryNodeSameState {\n"
                       "  PrimitiveSetByDesc cHcPrimitiveSetDescWii {\n"
                       "   Format = [POSITION, NORMAL, TEXCOORD0]\n";
    char line[160];
    for (int r = 0; r <= kRows; ++r)
        for (int c = 0; c <= kColumns; ++c)
        {
            std::snprintf(line, sizeof line, "   Vertex = [%d %d 0, 0 0 -1, %g %g]\n", c, r,
                          double(c) / kColumns, double(r) / kRows);
            text += line;
        }
    for (int r = 0; r < kRows; ++r)
    {
        text += "   Strip = [";
        for (int c = 0; c <= kColumns; ++c)
        {
            std::snprintf(line, sizeof line, "%d %d ", r * (kColumns + 1) + c, (r + 1) * (kColumns + 1) + c);
            text += line;
        }
        text += "]\n";
    }
    text += "  }\n }\n}\n";
    return text;
}

// The disc, heaps and model file, made once.
struct sModelFile
{
    sModelFile()
    {
        if (!mDisc.writeModel(gridDescription(), "grid", mBytes))
            mError = mDisc.mError;
    }

    sBenchModelDisc mDisc{"model_load_bench"};
    std::vector<uint8_t> mBytes;
    std::string mError;
};

const sModelFile& modelFile()
{
    static const sModelFile file;
    return file;
}

void BM_LoadModel(benchmark::State& state)
{
    const sModelFile& file = modelFile();
    if (!file.mError.empty())
    {
        state.SkipWithError(file.mError.c_str());
        return;
    }
    for (auto _ : state)
    {
        cHcGeometry* model = cHcGeometry::load(cFxString<char>("@app:grid"));
        if (model == nullptr)
        {
            state.SkipWithError("the model did not load");
            return;
        }
        state.PauseTiming();
        delete model;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file.mBytes.size()));
    state.counters["bytes"] = double(file.mBytes.size());
    state.counters["triangles"] = kTriangles;
}

// The same file read whole into memory through the file layer.
void BM_ReadModelFile(benchmark::State& state)
{
    const sModelFile& file = modelFile();
    std::vector<uint8_t> buffer(file.mBytes.size());
    for (auto _ : state)
    {
        cFxFile in;
        if (!in.open(cFxPath("@app:grid.GeoWii"), cFxFile::kModeRead, 0, nullptr, 10240, 0) ||
            in.readBytes(buffer.data(), int(buffer.size())) != int(buffer.size()))
        {
            state.SkipWithError("the file did not read");
            return;
        }
        in.close();
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(file.mBytes.size()));
}

void BM_MemcpyModelBytes(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = modelFile().mBytes;
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

BENCHMARK(BM_LoadModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadModelFile)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyModelBytes)->Unit(benchmark::kMicrosecond);

} // namespace
