// CPU skinning: the blend of one vertex, the batches through the locked
// cache, the skinned drawInSkinning into the dynamic geometry buffer and its reuse in
// the second antialiasing pass.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gx/gx_host.h"
#include "platform/os/cache.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_context.h"
#include "render/draw/draw_interface.h"
#include "render/geometry/aa_cache.h"
#include "render/geometry/primitive_set.h"
#include "tests/render/draw_fixture.h"
#include "tests/render/geometry/primitive_set_builder.h"

namespace
{

using namespace primtest;
using weightArray = cHcDrawInterfaceWii::weightArray;

cHcDrawInterface& drawInSkinning()
{
    return cHcDrawInterface::mSingleInstance;
}

float beFloatInSkinning(const uint8_t* p)
{
    const uint32_t bits = uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Eight weights as a skinned set stores them (big-endian).
std::vector<uint8_t> weightBytes(std::initializer_list<float> weights)
{
    std::vector<uint8_t> bytes = floats(weights);
    bytes.resize(sizeof(weightArray), 0);
    return bytes;
}

cFxMatrix4x4 scaleAndMove(float s, float x, float y, float z)
{
    cFxMatrix4x4 m = gIdentity;
    m.scaleBy(s, s, s);
    m.setTranslation(cFxVector4(x, y, z, 1));
    return m;
}

class SkinningTest : public PrimitiveSetHeaps
{
protected:
    void SetUp() override
    {
        PrimitiveSetHeaps::SetUp();
        startTestDisplay();
        drawInSkinning().init();
        drawInSkinning().mMatrixPipeline.setFundamentalMatrix(cHcMatrixPipeline::WORLD_SPACE,
                                                    cHcMatrixPipeline::VIEW_SPACE, gIdentity);
        mContext.mTransformSet.setIdentity();
    }
    void TearDown() override
    {
        GXHostSetRecording(false);
        drawInSkinning().mDrawContext = nullptr;
        drawInSkinning().mWii.mBlendTransformCount = 0;
        cHcDisplayManager::mSingleInstance.mCurrentPass = -1;
        drawInSkinning().shutdown();
        stopTestDisplay();
        PrimitiveSetHeaps::TearDown();
    }

    // Loads the matrices as the skinned node does, through the transform set.
    void loadMatrices(const std::vector<cFxMatrix4x4>& matrices)
    {
        mMatrices = matrices;
        mContext.mTransformSet.mFlags = 0;
        mContext.mTransformSet.mCount = static_cast<uint32_t>(mMatrices.size());
        mContext.mTransformSet.mMatrices = mMatrices.data();
        drawInSkinning().setDrawContext(mContext, false);
        drawInSkinning().setNumBlendingTransforms(static_cast<unsigned int>(mMatrices.size()));
        for (unsigned int i = 0; i < mMatrices.size(); ++i)
            drawInSkinning().setBlendingTransform(i, i);
    }

    // Skins the vertices (x, y, z each) with one weight record each, through
    // the batched path; the positions written.
    std::vector<float> skin(const std::vector<float>& positions, const std::vector<uint8_t>& weights)
    {
        std::vector<uint8_t> vertices;
        for (float f : positions)
            putBeFloat(vertices, f);
        const unsigned int count = static_cast<unsigned int>(positions.size() / 3);
        std::vector<uint8_t> out(count * 12 + 64, 0xEE);
        cHcDrawInterfaceWii& w = drawInSkinning().mWii;
        w.mPipeStart = w.mPipeCursor = out.data();
        w.skinVertexArrayWithCaching(reinterpret_cast<const float*>(vertices.data()),
                                     reinterpret_cast<const weightArray*>(weights.data()), count);
        EXPECT_EQ(w.mPipeCursor - out.data(), static_cast<std::ptrdiff_t>(count * 12));
        std::vector<float> result;
        for (unsigned int i = 0; i < count * 3; ++i)
            result.push_back(beFloatInSkinning(out.data() + 4 * i));
        w.mPipeStart = w.mPipeCursor = nullptr;
        return result;
    }

    cHcDrawContext mContext;
    std::vector<cFxMatrix4x4> mMatrices;
};

// Must show: zero weights give (0, 0, 0); weight 1 gives p · M exactly; 0.5
// halves it, translation included; with four matrices the weights beyond the
// fourth are ignored.
TEST_F(SkinningTest, AVertexIsTheWeightedSumOfItsMatrices)
{
    const cFxMatrix4x4 m = scaleAndMove(2, 10, 20, 30);
    const struct
    {
        const char* name;
        unsigned int matrices;
        std::vector<uint8_t> weights;
        std::vector<float> expected;
    } cases[] = {
        {"zero weights", 1, weightBytes({0}), {0, 0, 0}},
        {"weight 1", 1, weightBytes({1}), {12, 24, 36}},
        {"weight 0.5", 1, weightBytes({0.5f}), {6, 12, 18}},
        {"four quarters, four nines ignored", 4, weightBytes({0.25f, 0.25f, 0.25f, 0.25f, 9, 9, 9, 9}),
         {12, 24, 36}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        loadMatrices(std::vector<cFxMatrix4x4>(c.matrices, m));
        EXPECT_EQ(skin({1, 2, 3}, c.weights), c.expected);
    }
}

// Must show: 250 vertices go through the locked cache in batches of 96, 96
// and 58 (vertices, then weights, per batch), and every vertex is skinned.
TEST_F(SkinningTest, TwoHundredFiftyVerticesRunInBatchesOf96And58)
{
    loadMatrices({scaleAndMove(1, 0, 5, 0)});
    std::vector<float> positions;
    std::vector<uint8_t> weights;
    for (int i = 0; i < 250; ++i)
    {
        positions.insert(positions.end(), {float(i), 0, 0});
        const std::vector<uint8_t> one = weightBytes({1});
        weights.insert(weights.end(), one.begin(), one.end());
    }
    LCHostResetLoadRecord();
    const std::vector<float> result = skin(positions, weights);
    const std::vector<uint32_t> expectedLoads = {96 * 12, 96 * 32, 96 * 12, 96 * 32, 58 * 12, 58 * 32};
    std::vector<uint32_t> loads;
    for (uint32_t i = 0; i < LCHostLoadCount(); ++i)
        loads.push_back(LCHostLoadSize(i));
    EXPECT_EQ(loads, expectedLoads);
    ASSERT_EQ(result.size(), 750u);
    for (int i = 0; i < 250; ++i)
    {
        EXPECT_EQ(result[3 * i], float(i));
        EXPECT_EQ(result[3 * i + 1], 5.0f);
    }
}

// Must show: a number of blending transforms outside 1 .. 8 stops the
// program naming it.
TEST_F(SkinningTest, NineMatricesStop)
{
    loadMatrices({gIdentity});
    drawInSkinning().mWii.mBlendTransformCount = 9;
    const std::vector<uint8_t> weights = weightBytes({1});
    EXPECT_DEATH(skin({1, 2, 3}, weights), "Unsupported number of floats 9");
}

// Must show: the first pass of an antialiased frame skins into a block of
// the dynamic buffer and keeps it in the cache; the second draws that block
// again and takes none. The interleaved normals are turned, not moved.
TEST_F(SkinningTest, TheSecondAntialiasedPassReusesTheBlock)
{
    sStrip strip;
    strip.format = 0x10000011;
    strip.vertices = {{0, 0}, {1, 1}, {2, 2}};
    const std::vector<uint8_t> interleaved = floats({0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1});
    std::vector<uint8_t> weights;
    for (int i = 0; i < 3; ++i)
    {
        const std::vector<uint8_t> one = weightBytes({1});
        weights.insert(weights.end(), one.begin(), one.end());
    }
    strip.arrays = {{interleaved}, {interleaved}, {weights}};
    cHcPrimitiveSetDescWii* desc = build(strip);
    ASSERT_NE(desc, nullptr);
    cHcPrimitiveSet set(*desc);
    ASSERT_NE(set.mData.mDisplayList, nullptr);
    delete desc;

    void* buffers[1] = {};
    void* second[1] = {};
    cHcAACacheWii cache;
    cache.mSkinnedCapacity = 1;
    cache.mSkinnedBuffers = buffers;
    cache.mSkinnedSecondBuffers = second;
    mContext.mAACache = &cache;
    loadMatrices({scaleAndMove(1, 0, 0, 7)});
    cHcDrawInterfaceWii& w = drawInSkinning().mWii;

    cHcDisplayManager::mSingleInstance.mCurrentPass = 0;
    const uint32_t before = w.mDynamicWriteOffset;
    drawInSkinning().drawPrimitiveSet(set);
    // 3 × 24 bytes, rounded to the next multiple of 32 above.
    EXPECT_EQ(w.mDynamicWriteOffset - before, 96u);
    ASSERT_NE(buffers[0], nullptr);
    EXPECT_EQ(cache.mSkinnedSetIndex, 1u);
    const auto* block = static_cast<const uint8_t*>(buffers[0]);
    EXPECT_EQ(beFloatInSkinning(block + 24 + 0), 1.0f); // vertex 1's x
    EXPECT_EQ(beFloatInSkinning(block + 24 + 8), 7.0f); // moved along z
    EXPECT_EQ(beFloatInSkinning(block + 24 + 20), 1.0f); // its normal's z, not moved
    // The pipe's last burst is padded with zeros inside the block.
    for (int i = 72; i < 96; ++i)
        EXPECT_EQ(block[i], 0) << i;

    cache.mSkinnedSetIndex = 0;
    cHcDisplayManager::mSingleInstance.mCurrentPass = 1;
    GXHostSetRecording(true);
    drawInSkinning().drawPrimitiveSet(set);
    GXHostSetRecording(false);
    EXPECT_EQ(w.mDynamicWriteOffset - before, 96u);
    EXPECT_EQ(buffers[0], nullptr);
    EXPECT_EQ(cache.mSkinnedSetIndex, 1u);
    bool pointedAtBlock = false;
    char expected[64];
    std::snprintf(expected, sizeof expected, "GXSetArray(9, %p, 24)", static_cast<const void*>(block));
    for (uint32_t i = 0; i < GXHostRecordCount(); ++i)
        pointedAtBlock = pointedAtBlock || std::string(GXHostRecordedCall(i)) == expected;
    EXPECT_TRUE(pointedAtBlock);
}

} // namespace
