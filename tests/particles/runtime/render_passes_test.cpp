/*
 * Renders particles through CParticleManager with a test interface that records each platform call
 * as a string. The tests then read back which draws and parameter uploads happened, and in what
 * order. The fixture makes one additive batch named glow and a parameter set that resolves tint to
 * 3 and noise to 4. Unsorted drawing flushes one strip per run of particles that share extra
 * parameters and a parameter set, about six primitives per particle as the counts show. The sorted
 * pass and the mesh pass are checked against render order, container type, current render mode and
 * reflection flags. Those last two are static, so TearDown resets them.
 */
#include "particles/render/particle_texture.h"
#include "particles/render/shader_params.h"
#include "particles/runtime/particle_manager.h"
#include "tests/particles/particle_test_interface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

constexpr int kRenderPassesEmitter = 2;
constexpr int kRenderPassesMesh = 11;

class RenderPass : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const SPSInit init = TestParticleInit(1, 32);
        ASSERT_TRUE(mPI.Init(&init));
        mPI.mParamIds = {{"tint", 3}, {"noise", 4}};
        // The batch name glow appears in every recorded draw below.
        mBatch = CParticleTexture::GetTextureByName("fx.tga", eAlphaAdditive, "glow", "t");
        ASSERT_NE(mBatch, nullptr);
    }

    void TearDown() override
    {
        CParticleDescriptor::mCurrentRenderMode = 0;
        CParticleDescriptor::mbIsRenderingReflection = false;
    }

    // A descriptor drawing through the batch, with a parameter set.
    CTestParticleDescriptor& textured()
    {
        CTestParticleDescriptor& pd = mPI.MakeDescriptor();
        pd.mpBatch = mBatch;
        // Parsed into the descriptor's parameter set; the ids for its names are resolved later, on
        // the first draw.
        char text[] = "1 tint 2 1 0.5 1 noise \"n.tga\" ";
        pd.mpShaderParams = CreateParamsFromToken(text);
        return pd;
    }

    CParticle* add(CParticleDescriptor* pd, CPSExtraShaderParams* extra = nullptr)
    {
        CParticle* p = PARTICLE_MANAGER.AddParticle(pd, 0, nullptr, nullptr);
        EXPECT_NE(p, nullptr);
        p->mpExtraShaderParams = extra;
        p->mRenderDetails.mSpriteAxes[1] = FTVector(1.0f, 0.0f, 0.0f, 0.0f);
        p->mRenderDetails.mSpriteAxes[2] = FTVector(0.0f, 1.0f, 0.0f, 0.0f);
        return p;
    }

    // The calls that show what was drawn with which extra parameters.
    std::vector<std::string> draws() const
    {
        std::vector<std::string> out;
        for (const std::string& call : mPI.mCalls)
        {
            if (call.rfind("Render ", 0) == 0 || call.rfind("ApplyToShader ", 0) == 0)
            {
                out.push_back(call);
            }
        }
        return out;
    }

    CTestParticleInterface mPI;
    CParticleTexture* mBatch = nullptr;
    CTestExtraShaderParams X{mPI, "X"};
    CTestExtraShaderParams Y{mPI, "Y"};
};

TEST_F(RenderPass, UnsortedDrawingFlushesWhereTheExtraParametersChange)
{
    CTestParticleDescriptor& pd = textured();
    CTestParticleDescriptor& untextured = mPI.MakeDescriptor();
    add(&pd, &X);
    add(&pd, &X);
    add(&pd, &Y);
    add(&pd, &X);
    add(&untextured);
    for (int frame = 0; frame < 2; ++frame)
    {
        mPI.mCalls.clear();
        mPI.Render();
        EXPECT_EQ(draws(),
                  (std::vector<std::string>{"ApplyToShader X glow", "Render 12 glow", "ApplyToShader Y glow",
                                            "Render 6 glow", "ApplyToShader X glow", "Render 6 glow"}));
        // The parameter set is applied once per strip, three times a frame.
        EXPECT_EQ(mPI.CountCalls("SetParam 3 1 0.5 8"), 3);
        EXPECT_EQ(mPI.CountCalls("SetTexParam 4 n.tga"), 3);
        // Names are looked up on the first frame only, then the ids are kept.
        EXPECT_EQ(mPI.CountCalls("GetParamId tint") + mPI.CountCalls("GetParamId noise"), frame == 0 ? 2 : 0);
    }
    EXPECT_FALSE(pd.mpShaderParams->mbNeedsIds);
    EXPECT_EQ(pd.mpShaderParams->mpParams[0].mId, 3);
    EXPECT_EQ(pd.mpShaderParams->mpTextures[0].mId, 4);
    // The dummy batch's descriptors are never drawn by this pass.
    EXPECT_TRUE(untextured.mRendered.empty());
    // Four textured particles over two frames.
    EXPECT_EQ(pd.mRendered.size(), 8u);
}

// Two descriptors of one batch share a strip when they share their parameter
// set, and are drawn apart otherwise.
TEST_F(RenderPass, UnsortedDrawingEndsAStripWhereTheParameterSetChanges)
{
    for (bool shared : {true, false})
    {
        CTestParticleDescriptor& first = textured();
        CTestParticleDescriptor& second = textured();
        CShaderParams* own = second.mpShaderParams;
        if (shared)
        {
            second.mpShaderParams = first.mpShaderParams;
        }
        CParticle* a = add(&first);
        CParticle* b = add(&second);
        mPI.mCalls.clear();
        mPI.Render();
        const std::vector<std::string> expected =
            shared ? std::vector<std::string>{"Render 12 glow"}
                   : std::vector<std::string>{"Render 6 glow", "Render 6 glow"};
        EXPECT_EQ(draws(), expected);
        // Restoring the pointer and deleting both particles lets the second run start from a clean
        // pool.
        second.mpShaderParams = own;
        PARTICLE_MANAGER.DeleteParticle(a);
        PARTICLE_MANAGER.DeleteParticle(b);
    }
}

// A platform whose primitives do not render at once gets each batch in one
// draw at the end of the pass, with the parameters of its last run.
TEST_F(RenderPass, WithoutImmediateRenderingTheBatchesWaitForTheEnd)
{
    mPI.mbRenderImmediately = false;
    CTestParticleDescriptor& pd = textured();
    add(&pd, &X);
    add(&pd, &Y);
    add(&pd, &X);
    mPI.mCalls.clear();
    mPI.Render();
    // All three particles go in one draw of 18, after a single ApplyToShader.
    EXPECT_EQ(draws(), (std::vector<std::string>{"ApplyToShader X glow", "Render 18 glow"}));
}

TEST_F(RenderPass, TheSortedPassStartsOnTheDummyBatchAndEndsWithAFlush)
{
    mPI.mbSortedRendering = true;
    mPI.mbSortOnRender = false;
    CTestParticleDescriptor& pd = textured();
    std::vector<bool> dummyWasCurrent;
    pd.mOnRender = [&](CParticle*)
    {
        dummyWasCurrent.push_back(CParticleTexture::mpCurrentTexture == CParticleTexture::mDummyTexture);
        // What a sprite's render texture does: it installs its set.
        mBatch->mpShaderParams = pd.mpShaderParams;
    };
    add(&pd, &X);
    add(&pd, &Y);
    mPI.mCalls.clear();
    mPI.Render();
    // Only the first particle is drawn while the dummy batch is current.
    EXPECT_EQ(dummyWasCurrent, (std::vector<bool>{true, false}));
    EXPECT_EQ(CParticleTexture::mpCurrentTexture, nullptr);
    // One flush, with the extra parameters of the last particle drawn.
    EXPECT_EQ(draws(), (std::vector<std::string>{"ApplyToShader Y glow", "Render 12 glow"}));
    // The pass ends with the current batch cleared and completeRenderParticles as the last call.
    EXPECT_EQ(mPI.mCalls.back(), "completeRenderParticles");
}

TEST_F(RenderPass, TheSortedPassDrawsByPriorityContainerAndReflection)
{
    struct Case
    {
        int id;
        int order;
        bool inReflections;
        bool drawn;
        bool drawnInReflection;
    };
    // In the sorted pass id 0 is drawn at orders 0 and 3 but not at -1, while emitters are drawn
    // at -1. Meshes are never drawn here. At order -4 ids 6 and 12 are drawn but id 4 is not. Only
    // descriptors marked for reflections are drawn in the reflection pass.
    const Case cases[] = {
        {0, 0, false, true, false},       {0, -1, false, false, false}, {kRenderPassesEmitter, -1, false, true, false},
        {kRenderPassesEmitter, -1, true, true, true}, {0, 3, true, true, true},     {kRenderPassesMesh, 0, true, false, false},
        {6, -4, false, true, false},      {12, -4, false, true, false}, {4, -4, false, false, false},
    };
    mPI.mbSortedRendering = true;
    mPI.mbSortOnRender = false;
    std::vector<CTestParticleDescriptor*> descriptors;
    for (const Case& c : cases)
    {
        CTestParticleDescriptor& pd = mPI.MakeDescriptor(c.id);
        pd.Render_Order = c.order;
        pd.muRenderModes = 1;
        if (c.inReflections)
        {
            pd.setRenderInReflectionRecursive();
        }
        add(&pd);
        descriptors.push_back(&pd);
    }
    for (bool reflection : {false, true})
    {
        CParticleDescriptor::mbIsRenderingReflection = reflection;
        for (CTestParticleDescriptor* pd : descriptors)
        {
            pd->mRendered.clear();
        }
        PARTICLE_MANAGER.RenderSortedParticles();
        for (std::size_t i = 0; i < std::size(cases); ++i)
        {
            const Case& c = cases[i];
            EXPECT_EQ(descriptors[i]->mRendered.size(),
                      (reflection ? c.drawnInReflection : c.drawn) ? 1u : 0u)
                << "id " << c.id << " order " << c.order << (reflection ? " in reflection" : "");
        }
    }
}

TEST_F(RenderPass, TheSortedPassDrawsTheListOfTheCurrentMode)
{
    mPI.mbSortedRendering = true;
    CTestParticleDescriptor& low = mPI.MakeDescriptor();
    CTestParticleDescriptor& high = mPI.MakeDescriptor();
    // Bit 0 and bit 3, so only the second particle is on the list of mode 3.
    low.muRenderModes = 0b0001;
    high.muRenderModes = 0b1000;
    add(&low);
    add(&high);
    CParticleDescriptor::mCurrentRenderMode = 3;
    mPI.Render();
    EXPECT_TRUE(low.mRendered.empty());
    EXPECT_EQ(high.mRendered.size(), 1u);
}

TEST_F(RenderPass, MeshesAreDrawnWhenTheirModesHoldTheCurrentOne)
{
    struct Case
    {
        unsigned int modes;
        int order;
        bool inReflections;
    };
    const Case meshes[] = {{0b01, 0, false}, {0b10, 0, false}, {0b11, -1, true}};
    std::vector<CTestParticleDescriptor*> descriptors;
    for (const Case& c : meshes)
    {
        CTestParticleDescriptor& pd = mPI.MakeDescriptor(kRenderPassesMesh);
        pd.muRenderModes = c.modes;
        pd.Render_Order = c.order;
        if (c.inReflections)
        {
            pd.setRenderInReflectionRecursive();
        }
        add(&pd);
        // One particle of each pair is dying, and the mesh pass still draws it.
        add(&pd)->mLife = -0.5f;
        descriptors.push_back(&pd);
    }
    CTestParticleDescriptor& notMesh = mPI.MakeDescriptor();
    notMesh.muRenderModes = 0b11;
    add(&notMesh);

    struct Pass
    {
        int mode;
        bool sorted, reflection;
        std::vector<std::size_t> drawn;
    };
    // Mode 0 draws the meshes whose modes hold bit 0, and mode 1 those holding bit 1. The sorted
    // pass skips the order -1 mesh. The reflection pass draws only the mesh marked for
    // reflections, and mode 2 draws none.
    const Pass passes[] = {
        {0, false, false, {2, 0, 2}}, {1, false, false, {0, 2, 2}}, {1, true, false, {0, 2, 0}},
        {0, false, true, {0, 0, 2}},  {2, false, false, {0, 0, 0}},
    };
    for (const Pass& pass : passes)
    {
        CParticleDescriptor::mCurrentRenderMode = pass.mode;
        CParticleDescriptor::mbIsRenderingReflection = pass.reflection;
        mPI.mbSortedRendering = pass.sorted;
        std::vector<std::size_t> drawn;
        for (CTestParticleDescriptor* pd : descriptors)
        {
            pd->mRendered.clear();
        }
        PARTICLE_MANAGER.RenderMeshes();
        for (CTestParticleDescriptor* pd : descriptors)
        {
            drawn.push_back(pd->mRendered.size());
        }
        // Meshes draw every particle, dying ones too.
        EXPECT_EQ(drawn, pass.drawn) << "mode " << pass.mode << (pass.sorted ? " sorted" : "")
                                     << (pass.reflection ? " reflection" : "");
    }
    // The mesh pass never draws a non-mesh descriptor, whatever its modes.
    EXPECT_TRUE(notMesh.mRendered.empty());
}

} // namespace
