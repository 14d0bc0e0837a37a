// The sample effects (sparks and smoke, tests/particles/data/effects) run for
// 180 frames and drawn by the batch path into pixels of the graphics
// stand-in, as the game's emitters place them: each in a frame of reference
// of its own, the sparks restarted whenever their burst ends.

#include "particles/format/particle_set.h"
#include "particles/runtime/frame_of_reference.h"
#include "particles/runtime/particle_manager.h"
#include "tests/particles/gx_particle_interface.h"
#include "tests/platform/gx/gx_test_support.h"

#include "foundation/maths/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr GXColor kBackground{40, 40, 40, 255};

std::string readDataFile(const std::string& name)
{
    std::ifstream in(std::string(ENGINE_SOURCE_FILE(ENGINE_TEST_DATA_FOLDER)) + "/effects/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// World to pixels: 40 pixels a unit, x right from the middle, y up from 20
// pixels above the bottom.
void beginFrame()
{
    gxtest::begin2D(kWidth, kHeight, kBackground);
    gxtest::setVertexFormat(true);
    gxtest::singleStage(true);
    Mtx world = {{40.0f, 0.0f, 0.0f, 80.0f}, {0.0f, -40.0f, 0.0f, 100.0f}, {0.0f, 0.0f, 0.0f, -0.5f}};
    GXLoadPosMtxImm(world, GX_PNMTX0);
}

// Frames 60, 120 and 180 of a run; without effects nothing but the clear.
std::vector<gxtest::sImage> run(bool withEffects)
{
    FxSRand(1);
    CParticleDescriptor::sprite_offset_counter = 0;
    PARTICLE_MANAGER.miFrameNumber = 0;
    CGXParticleInterface pi(true);
    const SPSInit init = TestParticleInit(2, 512);
    EXPECT_TRUE(pi.Init(&init));
    pi.mbKeepDraws = false;
    pi.mFiles["ParticleSets\\sparks.par"] = readDataFile("sparks.par");
    pi.mFiles["ParticleSets\\smoke.par"] = readDataFile("smoke.par");
    EXPECT_TRUE(pi.LoadAll("sparks.par", true));
    EXPECT_TRUE(pi.LoadAll("smoke.par", true));
    EXPECT_TRUE(pi.mWarnings.empty());
    pi.mCurrentCameraPos = SPSBaseVector(0.0f, 1.0f, -10.0f, 1.0f);
    pi.mCameras.push_back(pi.mCurrentCameraPos);

    CParticleDescriptor* burst = pi.GetPD("sparks", "Burst");
    CParticleDescriptor* plume = pi.GetPD("smoke", "Plume");
    EXPECT_NE(burst, nullptr);
    EXPECT_NE(plume, nullptr);
    SPSBaseVector sparksAt(-1.0f, 1.5f, 0.0f, 0.0f);
    SPSBaseVector smokeAt(1.0f, 0.0f, 0.0f, 0.0f);
    CValidatedFoR sparks;
    CValidatedFoR smoke;
    if (withEffects)
    {
        pi.AddParticle(plume, &smoke, smokeAt, false, false, nullptr);
    }

    std::vector<gxtest::sImage> shown;
    for (int frame = 1; frame <= 180; ++frame)
    {
        if (withEffects && !sparks.Full())
        {
            pi.AddParticle(burst, &sparks, sparksAt, false, false, nullptr);
        }
        sparks.SetPos(sparksAt);
        smoke.SetPos(smokeAt);
        pi.Process(1.0f, 1.0f / 60.0f);
        pi.DoInterpolation();
        beginFrame();
        pi.Render();
        if (frame % 60 == 0)
        {
            shown.push_back(gxtest::capture(kWidth, kHeight));
        }
    }
    return shown;
}

// How many pixels of the box differ, and the brightest channel sum in it.
struct SBoxChange
{
    int miChanged = 0;
    int miBrightest = 0;
};

SBoxChange change(const gxtest::sImage& a, const gxtest::sImage& b, int x0, int y0, int x1, int y1)
{
    SBoxChange out;
    for (int y = y0; y < y1; ++y)
    {
        for (int x = x0; x < x1; ++x)
        {
            const std::uint8_t* p = a.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            const std::uint8_t* q = b.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            out.miChanged += p[0] != q[0] || p[1] != q[1] || p[2] != q[2] ? 1 : 0;
            out.miBrightest = std::max(out.miBrightest, p[0] + p[1] + p[2]);
        }
    }
    return out;
}

TEST(EffectFiles, SparksAndSmokeShowAboveTheirEmittersAndRepeatFrameForFrame)
{
    const std::vector<gxtest::sImage> lit = run(true);
    const std::vector<gxtest::sImage> empty = run(false);
    const std::vector<gxtest::sImage> again = run(true);
    ASSERT_EQ(lit.size(), 3u);
    ASSERT_EQ(empty.size(), 3u);
    ASSERT_EQ(again.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        // The sparks' emitter is at pixel (40, 40), the smoke's at (120, 100).
        const SBoxChange sparks = change(lit[i], empty[i], 0, 0, 80, kHeight);
        const SBoxChange smoke = change(lit[i], empty[i], 90, 0, kWidth, 110);
        EXPECT_GT(sparks.miChanged, 10) << "frame " << 60 * (i + 1);
        EXPECT_GT(sparks.miBrightest, 3 * 40 + 60) << "frame " << 60 * (i + 1);
        EXPECT_GT(smoke.miChanged, 10) << "frame " << 60 * (i + 1);
        EXPECT_EQ(lit[i].rgb, again[i].rgb) << "frame " << 60 * (i + 1);
        EXPECT_EQ(change(empty[i], empty[i], 0, 0, kWidth, kHeight).miBrightest, 3 * 40);
    }
    gxtest::expectGolden(lit[2], "effects_frame_180");
}

} // namespace
