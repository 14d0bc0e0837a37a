// Random downward nearest-hit rays cast at a grid model of 10,000 triangles
// (100 × 50 quads in the plane y = 0) through cHcGeometry::visit, beside a
// naive loop that tests every triangle of the same grid with
// intersectFiniteRayTriangleBary, in the same run. The grid is written by
// the asset tool's model writer in two forms: as one geometry node, and
// split into 8 × 8 tiles, each under a bounding box the ray culls with.
// Targets: the tiled grid at least 10 times the naive rate, the single node
// at least a third of it.

#include <benchmark/benchmark.h>

#include "bench/support/model_disc.h"

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/maths/fast_random_number_generator.h"
#include "render/draw/matrix_pipeline.h"
#include "scene/collision/collision_ray.h"
#include "scene/collision/intersections.h"
#include "scene/draw_start_up.h"
#include "scene/geometry/geometry.h"

namespace
{

constexpr int kColumns = 100;
constexpr int kRows = 50;
constexpr int kTiles = 8;
constexpr int kRaysPerIteration = 256;

// Quads [c0, c1) × [r0, r1) of the grid as one primitive set of joined strips.
std::string tileSet(int c0, int c1, int r0, int r1)
{
    std::string text = "PrimitiveSetByDesc cHcPrimitiveSetDescWii {\n Format = [POSITION]\n";
    char line[96];
    const int width = c1 - c0 + 1;
    for (int r = r0; r <= r1; ++r)
        for (int c = c0; c <= c1; ++c)
        {
            std::snprintf(line, sizeof line, " Vertex = [%d 0 %d]\n", c, r);
            text += line;
        }
    for (int r = 0; r < r1 - r0; ++r)
    {
        text += " Strip = [";
        for (int c = 0; c < width; ++c)
        {
            std::snprintf(line, sizeof line, "%d %d ", r * width + c, (r + 1) * width + c);
            text += line;
        }
        text += "]\n";
    }
    return text + "}\n";
}

// The grid's description: one node, or 8 × 8 boxed tiles.
std::string gridDescription(bool tiled)
{
    std::string text = "SourceLToPTransform = [1 0 0 0, 0 1 0 0, 0 0 1 0, 0 0 0 1]\n"
                       "TransformDependency = [-1]\nTransformName = [Grid]\nRoot cHcSceneGraphNode {\n";
    if (!tiled)
        return text + "Child cHcGeometryNodeSameState {\n" + tileSet(0, kColumns, 0, kRows) + "}\n}\n";
    char line[160];
    for (int i = 0; i < kTiles; ++i)
        for (int j = 0; j < kTiles; ++j)
        {
            const int c0 = kColumns * i / kTiles, c1 = kColumns * (i + 1) / kTiles;
            const int r0 = kRows * j / kTiles, r1 = kRows * (j + 1) / kTiles;
            std::snprintf(line, sizeof line,
                          "Child cHcSGBoundingBox {\n BoxMin = [%d, -0.01, %d, 1]\n BoxMax = [%d, 0.01, %d, 1]\n",
                          c0, r0, c1, r1);
            text += line;
            text += "Child cHcGeometryNodeSameState {\n" + tileSet(c0, c1, r0, r1) + "}\n}\n";
        }
    return text + "}\n";
}

// The disc, heaps, dispatch and both models, made once.
struct sGrids
{
    sGrids()
    {
        if (!mDisc.mError.empty())
        {
            mError = mDisc.mError;
            return;
        }
        registerSceneGraphNodeTypes();
        mSingle = make("single", false);
        mTiled = make("tiled", true);
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c)
            {
                const cFxVector4 a(float(c), 0, float(r), 1), b(float(c + 1), 0, float(r), 1);
                const cFxVector4 d(float(c), 0, float(r + 1), 1), e(float(c + 1), 0, float(r + 1), 1);
                mTriangles.insert(mTriangles.end(), {a, d, b, b, d, e});
            }
    }

    cHcGeometry* make(const std::string& name, bool tiled)
    {
        std::vector<uint8_t> bytes;
        if (!mDisc.writeModel(gridDescription(tiled), name, bytes))
        {
            mError = mDisc.mError;
            return nullptr;
        }
        cHcGeometry* model = cHcGeometry::load(cFxString<char>(("@app:" + name).c_str()));
        if (model == nullptr)
            mError = "the " + name + " grid did not load";
        return model;
    }

    sBenchModelDisc mDisc{"collision_ray_bench"};
    cHcGeometry* mSingle = nullptr;
    cHcGeometry* mTiled = nullptr;
    std::vector<cFxVector4> mTriangles;
    std::string mError;
};

const sGrids& grids()
{
    static const sGrids made;
    return made;
}

// A ray from 10 above a random point of the grid, straight down.
void aim(cFxFastRandomNumberGenerator& random, cFxVector4& origin)
{
    origin = cFxVector4(random.nextFloat32(kColumns), 10.0f, random.nextFloat32(kRows), 1.0f);
}

void castAt(benchmark::State& state, cHcGeometry* model)
{
    const sGrids& made = grids();
    if (!made.mError.empty() || model == nullptr)
    {
        state.SkipWithError(made.mError.c_str());
        return;
    }
    cFxFastRandomNumberGenerator random;
    int hits = 0;
    for (auto _ : state)
        for (int i = 0; i < kRaysPerIteration; ++i)
        {
            cHcCollisionRay ray;
            aim(random, ray.mOrigin);
            ray.mDirection = cFxVector4(0, -1, 0, 0);
            ray.mLength = ray.mRequestedLength = 20.0f;
            ray.mNearestHit = true;
            tHcVisitorResultSet<1> results(0);
            model->visit(&ray, results, gIdentity, false, eLodVisitBias_All);
            hits += static_cast<int>(results.getCount());
        }
    state.SetItemsProcessed(state.iterations() * kRaysPerIteration);
    state.counters["rays/s"] = benchmark::Counter(double(state.iterations()) * kRaysPerIteration,
                                                  benchmark::Counter::kIsRate);
    state.counters["hit share"] = double(hits) / (double(state.iterations()) * kRaysPerIteration);
}

void BM_RayAtTiledGrid(benchmark::State& state)
{
    castAt(state, grids().mTiled);
}

void BM_RayAtSingleNodeGrid(benchmark::State& state)
{
    castAt(state, grids().mSingle);
}

// The reference: every triangle of the grid tested, keeping the nearest.
void BM_NaiveRayAtEveryTriangle(benchmark::State& state)
{
    const std::vector<cFxVector4>& triangles = grids().mTriangles;
    cFxFastRandomNumberGenerator random;
    const cFxVector4 down(0, -1, 0, 0);
    int hits = 0;
    for (auto _ : state)
        for (int i = 0; i < kRaysPerIteration; ++i)
        {
            cFxVector4 origin;
            aim(random, origin);
            float length = 20.0f;
            bool hit = false;
            for (size_t t = 0; t + 2 < triangles.size(); t += 3)
            {
                cFxVector4 point;
                cFxVector4 bary;
                if (intersectFiniteRayTriangleBary(origin, down, length, triangles[t], triangles[t + 1],
                                                   triangles[t + 2], point, bary))
                {
                    length = origin.y - point.y;
                    hit = true;
                }
            }
            hits += hit ? 1 : 0;
            benchmark::DoNotOptimize(length);
        }
    state.SetItemsProcessed(state.iterations() * kRaysPerIteration);
    state.counters["rays/s"] = benchmark::Counter(double(state.iterations()) * kRaysPerIteration,
                                                  benchmark::Counter::kIsRate);
    state.counters["hit share"] = double(hits) / (double(state.iterations()) * kRaysPerIteration);
}

} // namespace

BENCHMARK(BM_RayAtTiledGrid);
BENCHMARK(BM_RayAtSingleNodeGrid);
BENCHMARK(BM_NaiveRayAtEveryTriangle);
