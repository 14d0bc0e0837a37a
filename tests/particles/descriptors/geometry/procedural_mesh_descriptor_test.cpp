#include "particles/descriptors/geometry/procedural_mesh_descriptor.h"
#include "particles/render/particle_texture.h"
#include "particles/render/platform_resources.h"
#include "particles/runtime/particle_manager.h"
#include "tests/particles/descriptors/effect_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{

class ProceduralMesh : public EffectTest
{
protected:
    void TearDown() override { CParticleInterface::mDefaultParticleLODParameters.mbForceLowestLOD = false; }

    // A procedural mesh "M" drawn with texture "tex", beside two opaque white
    // colour ranges "White" and "White2" and a red-to-blue "Shade".
    CPDPMesh* Mesh(const std::vector<std::string>& body)
    {
        std::vector<std::string> lines{"Texture tex"};
        lines.insert(lines.end(), body.begin(), body.end());
        const std::vector<std::string> white{"Start_Red 1 NONE", "Start_Green 1 NONE", "Start_Blue 1 NONE",
                                             "Start_Alpha 1 NONE", "Use_End 0"};
        const std::string file = "pmesh" + std::to_string(miFiles++) + ".par";
        if (!Load(file, {{5, "White", white},
                         {5, "White2", white},
                         {5,
                          "Shade",
                          {"Start_Red 1 NONE", "Start_Green 0 NONE", "Start_Blue 0 NONE",
                           "Start_Alpha 1 NONE", "End_Red 0 NONE", "End_Green 0 NONE", "End_Blue 1 NONE",
                           "End_Alpha 1 NONE", "Use_End 1"}},
                         {13, "M", lines}}))
        {
            ADD_FAILURE() << "procedural mesh file did not load";
            return nullptr;
        }
        return Get<CPDPMesh>(file.substr(0, file.size() - 4).c_str(), "M");
    }

    // The vertices one particle at z = distance adds to the batch.
    std::vector<SPSVertex> Drawn(CPDPMesh* pd, float distance, float life = 100.0f)
    {
        CParticle* p = Add(pd, FTVector(0.0f, 0.0f, distance, 1.0f));
        if (p == nullptr || pd->mpTexture == nullptr)
        {
            ADD_FAILURE() << "nothing to draw with";
            return {};
        }
        p->mLife = life;
        CParticleTexture* batch = pd->mpTexture;
        // A batch doubles the first vertex of its strip; that one is the
        // batch's, not the mesh's.
        const int before = batch->mNumVerts + (batch->mbStartingStrip ? 1 : 0);
        pd->RenderParticle(p);
        std::vector<SPSVertex> added(batch->mpLockedVerts + std::min(before, batch->mNumVerts),
                                     batch->mpLockedVerts + batch->mNumVerts);
        PARTICLE_MANAGER.DeleteParticle(p);
        return added;
    }
};

// Each band between two rings of s segments is 2 (s + 1) vertices and the two
// that join it to what comes before and after.
int CylinderVertices(int rings, int segments)
{
    return (rings - 1) * (2 * segments + 4);
}

TEST_F(ProceduralMesh, ACylinderLosesRingsAndSegmentsWithItsScreenSize)
{
    struct Case
    {
        std::vector<std::string> mBody;
        float mDistance;
        bool mForceLowest;
        int mVertices;
    };
    // Length 10 and radius 0: size 5, so the screen size is 2,560,000 / d^2:
    // 1,024 at 50, 100 at 160, 16 at 400 (defaults 30 and 300).
    const std::vector<std::string> cylinder{"Cylinder_NumPtsAxial 8", "Cylinder_NumPtsRadial 16",
                                            "Cylinder_Length 10 NONE", "Cylinder_Radius 0 NONE"};
    auto with = [&](std::vector<std::string> extra)
    {
        extra.insert(extra.begin(), cylinder.begin(), cylinder.end());
        return extra;
    };
    const std::vector<Case> cases{
        {cylinder, 50.0f, false, CylinderVertices(8, 16)},
        {cylinder, 160.0f, false, CylinderVertices(4, 8)},
        {cylinder, 400.0f, false, CylinderVertices(4, 5)},
        {with({"LOD_Level_2_Dist 200", "LOD_Level_1_Dist 2000"}), 160.0f, false, CylinderVertices(4, 5)},
        {cylinder, 50.0f, true, CylinderVertices(4, 4)},
        // The scratch rings hold 50 vertices: 48 segments at most.
        {{"Cylinder_NumPtsAxial 2", "Cylinder_NumPtsRadial 100", "Cylinder_Length 10 NONE"},
         50.0f,
         false,
         CylinderVertices(2, 48)},
        // Fewer than two rings or segments have no surface, unless forced up.
        {{"Cylinder_NumPtsAxial 1", "Cylinder_NumPtsRadial 16"}, 50.0f, false, 0},
        {{"Cylinder_NumPtsAxial 8", "Cylinder_NumPtsRadial 1"}, 50.0f, false, 0},
        {{"Cylinder_NumPtsAxial 1", "Cylinder_NumPtsRadial 16"}, 50.0f, true, CylinderVertices(4, 4)},
        {{"Type 2"}, 50.0f, false, 0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        CParticleInterface::mDefaultParticleLODParameters.mbForceLowestLOD = cases[i].mForceLowest;
        EXPECT_EQ(static_cast<int>(Drawn(Mesh(cases[i].mBody), cases[i].mDistance).size()),
                  cases[i].mVertices)
            << "case " << i;
    }
}

TEST_F(ProceduralMesh, ASmallSphereIsReducedByBothSteps)
{
    struct Case
    {
        std::string mRings;
        int mVertices;
    };
    // Radius 5 at 400: screen size 16, below both defaults: 12 / 3 = 4, then
    // 4 stays; 4 latitude bands of 4 segments.
    for (const Case& c : {Case{"12", 4 * (2 * 4 + 4)}, Case{"1", 0}})
    {
        CPDPMesh* pd = Mesh(
            {"Type 1", "Sphere_NumPtsAx " + c.mRings, "Sphere_NumPtsRad 12", "Sphere_RadiusTime 5 NONE"});
        EXPECT_EQ(static_cast<int>(Drawn(pd, 400.0f).size()), c.mVertices) << c.mRings;
    }
}

TEST_F(ProceduralMesh, ACentredCylinderSpansItsLengthAroundTheParticle)
{
    struct Case
    {
        int mCentre;
        float mLow;
        float mHigh;
    };
    for (const Case& c : {Case{1, -5.0f, 5.0f}, Case{0, 0.0f, 10.0f}})
    {
        CPDPMesh* pd = Mesh({"Cylinder_Length 10 NONE", "Cylinder_Centre " + std::to_string(c.mCentre)});
        const std::vector<SPSVertex> v = Drawn(pd, 20.0f);
        ASSERT_FALSE(v.empty());
        const auto [low, high] = std::minmax_element(
            v.begin(), v.end(), [](const SPSVertex& a, const SPSVertex& b) { return a.y < b.y; });
        EXPECT_EQ(low->y, c.mLow);
        EXPECT_EQ(high->y, c.mHigh);
    }
}

TEST_F(ProceduralMesh, RingColoursComeFromTheRangesAndTheGroundLight)
{
    struct Case
    {
        std::vector<std::string> mBody;
        float mLife;
        std::uint32_t mLightWord;
        std::uint32_t mColour;
    };
    const std::vector<Case> cases{
        // (255 * 255) / 256 in each channel.
        {{"Colour_Range White", "Colour_Range2 White2"}, 100.0f, 0u, 0xFFFEFEFEu},
        // Over life, at t = 1 when Life is 10 and the particle is at its end,
        // but at t = 0 for the whole life when Life is 0.
        {{"Colour_Range2 Shade", "Life 10"}, 0.0f, 0u, 0xFFFF0000u},
        {{"Colour_Range2 Shade", "Life 0"}, -5.0f, 0u, 0xFF0000FFu},
        // The top byte of the light word scales blue, the next green, the
        // next red: 255 * 255 / 127.5 caps at 255, 0 darkens fully.
        {{"Lighting_How: 1", "Mod_Percentage: 100"}, 100.0f, 0xFF000000u, 0xFFFF0000u},
        {{"Lighting_How: 1", "Mod_Percentage: 50"}, 100.0f, 0x00FF0000u, 0xFF7FFF7Fu},
        // Above 100 per cent a channel would fall below 0: it stops at 0.
        {{"Lighting_How: 1", "Mod_Percentage: 200"}, 100.0f, 0u, 0xFF000000u},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        CPDPMesh* pd = Mesh(cases[i].mBody);
        CParticle* p = Add(pd, FTVector(0.0f, 0.0f, 20.0f, 1.0f));
        ASSERT_NE(p, nullptr);
        p->mLife = cases[i].mLife;
        p->muLightColour = cases[i].mLightWord;
        CParticleTexture* batch = pd->mpTexture;
        const int before = batch->mNumVerts;
        pd->RenderParticle(p);
        ASSERT_GT(batch->mNumVerts, before);
        EXPECT_EQ(batch->mpLockedVerts[before].colour, cases[i].mColour) << "case " << i;
        PARTICLE_MANAGER.DeleteParticle(p);
    }
}

TEST_F(ProceduralMesh, ItsFrameCounterWrapsAndSeedsTheGenerator)
{
    CPDPMesh* pd = Mesh({});
    CParticle* p = Add(pd);
    ASSERT_NE(p, nullptr);
    pd->miFrameCounter = 16383;
    pd->ProcessParticle(p);
    EXPECT_EQ(pd->miFrameCounter, 16384);
    pd->ProcessParticle(p);
    EXPECT_EQ(pd->miFrameCounter, 1);
    pd->RenderParticle(p);
    const int drawn = FxRand();
    FxSRand(1);
    EXPECT_EQ(drawn, FxRand());
}

} // namespace
