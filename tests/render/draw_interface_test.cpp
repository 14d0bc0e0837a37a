// The draw interface: render and texture state as it reaches the graphics
// processor, the laziness of materials, the 2D primitives' vertices, and
// whole frames through the display.

#include "render/draw/draw_interface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/memory_config.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/heaps/pass_through_heap.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/os/cache.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_context.h"
#include "render/geometry/dynamic_geometry.h"
#include "render/geometry/vertex_type.h"
#include "render/geometry/primitive_set.h"
#include "render/materials/base_material.h"
#include "render/materials/material_modifier.h"
#include "render/textures/texture.h"
#include "render/textures/texture_data.h"
#include "tests/platform/gx/gx_test_support.h"
#include "tests/render/draw_fixture.h"

namespace
{

// Every recorded call as text. Switching recording on again starts a fresh record, which the tests
// that enable it once per case rely on.
std::vector<std::string> recorded()
{
    std::vector<std::string> calls;
    for (uint32_t i = 0; i < GXHostRecordCount(); ++i)
        calls.emplace_back(GXHostRecordedCall(i));
    return calls;
}

std::vector<std::string> recordedNamed(const char* name)
{
    std::vector<std::string> calls;
    // The name is matched with its "(" so that a call whose name only starts the same is left out.
    const std::string prefix = std::string(name) + "(";
    for (const std::string& call : recorded())
        if (call.compare(0, prefix.size(), prefix) == 0)
            calls.push_back(call);
    return calls;
}

// Builds expected call texts from float values with the same pattern each time, instead of writing
// out decimals by hand.
std::string format(const char* fmt, float a, float b)
{
    char text[96];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

class DrawInterfaceTest : public cDrawFixture
{
};

// ---------------------------------------------------------------------------
// Render and texture state
// ---------------------------------------------------------------------------

TEST_F(DrawInterfaceTest, AlphaReferenceWaitsForTheTestAndIsSentAsAByte)
{
    GXHostSetRecording(true);
    // The reference 300 is kept whole, but nothing is sent while the alpha test is off. Enabling
    // it sends one GXSetAlphaCompare with the reference cut to a byte, 300 − 256 = 44, in both
    // reference slots.
    draw->setRenderState(HC_RENDER_STATE_ALPHA_TEST_REF, 300);
    EXPECT_EQ(draw->mWii.mAlphaRef, 300u);
    EXPECT_TRUE(recorded().empty());

    draw->setRenderState(HC_RENDER_STATE_ALPHA_TEST_FUNC, GX_GREATER);
    EXPECT_TRUE(recorded().empty());
    draw->setRenderState(HC_RENDER_STATE_ALPHA_TEST_ENABLED, 1);
    const std::vector<std::string> compares = recordedNamed("GXSetAlphaCompare");
    ASSERT_EQ(compares.size(), 1u);
    EXPECT_EQ(compares[0], "GXSetAlphaCompare(4, 44, 1, 0, 44)");
}

TEST_F(DrawInterfaceTest, StatesWithoutAnEffectSendNothing)
{
    GXHostSetRecording(true);
    draw->setRenderState(HC_RENDER_STATE_COLOUR_WRITE_ENABLED, 3);
    draw->setRenderState(HC_RENDER_STATE_ANTIALIASLINE, 1);
    draw->setRenderState(static_cast<eHcRenderState>(0), 1);
    draw->setRenderState(static_cast<eHcRenderState>(10), 1);
    // A colour mask of 3, antialiased lines, and state numbers 0 and 10 send nothing. A mask of 1
    // turns on colour updates and turns off alpha updates.
    EXPECT_TRUE(recorded().empty());
    draw->setRenderState(HC_RENDER_STATE_COLOUR_WRITE_ENABLED, 1);
    EXPECT_EQ(recordedNamed("GXSetColorUpdate"), std::vector<std::string>{"GXSetColorUpdate(1)"});
    EXPECT_EQ(recordedNamed("GXSetAlphaUpdate"), std::vector<std::string>{"GXSetAlphaUpdate(0)"});
}

TEST_F(DrawInterfaceTest, FilterModesMapToTheStagesFilters)
{
    const struct
    {
        eHcFilterMode mag, min, mip;
        int magFilter, minFilter; // after starting from (0, 0); -1: unchanged
    } cases[] = {
        {HC_FILTER_MODE_LINEAR, HC_FILTER_MODE_LINEAR, HC_FILTER_MODE_DISABLE, 1, 1},
        {HC_FILTER_MODE_NEAREST_POINT, HC_FILTER_MODE_NEAREST_POINT, HC_FILTER_MODE_NEAREST_POINT, 0, 2},
        {HC_FILTER_MODE_LINEAR, HC_FILTER_MODE_LINEAR, HC_FILTER_MODE_NEAREST_POINT, 1, 3},
        {HC_FILTER_MODE_NEAREST_POINT, HC_FILTER_MODE_NEAREST_POINT, HC_FILTER_MODE_LINEAR, 0, 4},
        {HC_FILTER_MODE_ANISOTROPIC, HC_FILTER_MODE_NEAREST_POINT, HC_FILTER_MODE_ANISOTROPIC, 1, 5},
        {HC_FILTER_MODE_DISABLE, HC_FILTER_MODE_ANISOTROPIC, HC_FILTER_MODE_DISABLE, -1, 5},
        {HC_FILTER_MODE_DISABLE, HC_FILTER_MODE_DISABLE, HC_FILTER_MODE_DISABLE, -1, -1},
        {HC_FILTER_FORCE_DWORD, HC_FILTER_MODE_LINEAR, HC_FILTER_FORCE_DWORD, -1, -1},
    };
    // The min filter code follows min and mip together: linear with a point mip gives 3, and an
    // anisotropic min gives 5. An anisotropic mag becomes linear (1). A disabled or out-of-range
    // mag keeps the old mag filter, and a disabled min or an out-of-range mip keeps the old min
    // filter.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mag << " " << c.min << " " << c.mip);
        cHcDrawInterfaceWii::sStage& stage = draw->mWii.mStages[2];
        stage.mMagFilter = 7; // a marker no mapping gives
        stage.mMinFilter = 7;
        draw->setFilterMode(c.mag, c.min, c.mip, 2, false);
        EXPECT_EQ(stage.mMagFilter, c.magFilter < 0 ? 7 : c.magFilter);
        EXPECT_EQ(stage.mMinFilter, c.minFilter < 0 ? 7 : c.minFilter);
        if (c.minFilter >= 0 && c.magFilter >= 0)
        {
            eHcFilterMode mag, min, mip;
            // Only the mag filter is read back: 0 maps to nearest point and 1 to linear.
            draw->getFilterMode(mag, min, mip, 2);
            EXPECT_EQ(mag, c.magFilter == 0 ? HC_FILTER_MODE_NEAREST_POINT : HC_FILTER_MODE_LINEAR);
        }
    }
}

void printStopTextInDrawInterface()
{
    std::fprintf(stderr, "%s\n", cDebugStream::mStopBuf);
}

std::vector<std::string> sConditions;

// Both handler signatures feed this one list, so the two rounds can be compared with the same
// expectation.
int recordCondition(const char* condition)
{
    sConditions.push_back(condition);
    return 1;
}

int recordConditionAndMessage(const char* condition, const char*)
{
    return recordCondition(condition);
}

// An installed assertion handler sees each of the draw interface's stops by
// its own condition text, whichever handler decides.
TEST_F(DrawInterfaceTest, StopsReportTheirConditionTextsToTheHandler)
{
    cFxMatrix4x4 farBeforeNear;
    farBeforeNear.setIdentity();
    farBeforeNear.m[2 * 4 + 2] = 2.0f; // far = 1, near = 2
    farBeforeNear.m[2 * 4 + 3] = 2.0f;
    cFxMatrix4x4 notAProjection;
    notAProjection.setIdentity();
    // m[15] = 2 leaves a matrix that passes for no projection, which fails the isProjectionValid
    // check.
    notAProjection.m[15] = 2.0f;
    const std::vector<std::string> expected = {
        "(texAddressMode != HC_TEXTURE_ADDR_MODE_BORDER)",
        "N < F",
        "(projectionType == HC_WII_PERSPECTIVE) || (projectionType == HC_WII_ORTHOGRAPHIC)",
        "isProjectionValid(viewToProjected, projectionType)",
    };
    for (const bool extended : {true, false})
    {
        SCOPED_TRACE(extended ? "extended handler" : "plain handler");
        sConditions.clear();
        if (extended)
            gExAssertHandlerFunction = recordConditionAndMessage;
        else
            gAssertHandlerFunction = recordCondition;
        // These calls, with fog enabled, raise the four expected conditions in this order. The
        // call with type 2 is neither a perspective nor an orthographic projection.
        draw->setTextureAddressMode(HC_TEXTURE_ADDR_MODE_BORDER, 0, false);
        draw->mMatrixPipeline.setFundamentalMatrix(cHcMatrixPipeline::VIEW_SPACE,
                                                   cHcMatrixPipeline::PROJECTED_SPACE, farBeforeNear);
        draw->setRenderState(HC_RENDER_STATE_FOG_ENABLED, 1);
        cHcDrawInterfaceWii::isProjectionValid(notAProjection, static_cast<eHcWiiProjectionType>(2));
        draw->mWii.setWorldToTargetMatrices(notAProjection, notAProjection, notAProjection,
                                            HC_WII_PERSPECTIVE);
        // Both handlers are cleared before comparing, so a failed expectation cannot leave a
        // recording handler in place for later tests.
        gExAssertHandlerFunction = nullptr;
        gAssertHandlerFunction = nullptr;
        EXPECT_EQ(sConditions, expected);
    }
}

TEST_F(DrawInterfaceTest, BorderAddressModeStops)
{
    EXPECT_EXIT(
        {
            cDebugStream::mTidyupCallback = printStopTextInDrawInterface;
            draw->setTextureAddressMode(HC_TEXTURE_ADDR_MODE_BORDER, 0, false);
        },
        testing::ExitedWithCode(255), "ERROR: Border mode unsupported\n");
    // Outside the death test, mirror mode is accepted and set on both axes of stage 1.
    draw->setTextureAddressMode(HC_TEXTURE_ADDR_MODE_MIRROR, 1, false);
    EXPECT_EQ(draw->mWii.mStages[1].mAddressS, HC_TEXTURE_ADDR_MODE_MIRROR);
    EXPECT_EQ(draw->mWii.mStages[1].mAddressT, HC_TEXTURE_ADDR_MODE_MIRROR);
}

TEST_F(DrawInterfaceTest, TheDefaultClearColourIsGreen)
{
    GXHostSetRecording(true);
    draw->beginScene();
    EXPECT_EQ(recordedNamed("GXSetCopyClear"),
              std::vector<std::string>{"GXSetCopyClear({0, 255, 0, 255}, 0xffffff)"});
}

// ---------------------------------------------------------------------------
// Materials
// ---------------------------------------------------------------------------

class cCountingMaterial : public cHcBaseMaterial
{
public:
    // Counts each hook call so a test can see how often the draw interface updates, applies and
    // final-applies a material. clone returns null.
    void update() override { ++mUpdates; }
    void apply(unsigned int pass, cHcLightingRig*, bool) override
    {
        ++mApplies;
        mLastPass = pass;
    }
    void finalApply() override { ++mFinalApplies; }
    void unapply() override {}
    cHcBaseMaterial* clone() override { return nullptr; }

    int mUpdates = 0;
    int mApplies = 0;
    int mFinalApplies = 0;
    unsigned int mLastPass = 99;
};

TEST_F(DrawInterfaceTest, AMaterialIsAppliedOnlyWhenMaterialOrPassChanges)
{
    cHcDrawContext context;
    cCountingMaterial material;
    draw->beginScene();
    draw->setDrawContext(context, false);
    draw->setMaterial(&material, 0, nullptr);
    // The same material and pass a second time do nothing: one update, one apply. A new pass
    // applies again and passes its number.
    draw->setMaterial(&material, 0, nullptr);
    EXPECT_EQ(material.mUpdates, 1);
    EXPECT_EQ(material.mApplies, 1);
    draw->setMaterial(&material, 1, nullptr);
    EXPECT_EQ(material.mApplies, 2);
    EXPECT_EQ(material.mLastPass, 1u);
}

TEST_F(DrawInterfaceTest, FinalApplyRunsOncePerMaterialInAFrame)
{
    // Static and dynamic sets alike; only setMaterial applies the material.
    auto check = [this](const auto& set)
    {
        cHcDrawContext context;
        cCountingMaterial material;
        draw->beginScene();
        draw->setDrawContext(context, false);
        draw->setMaterial(&material, 0, nullptr);
        draw->drawPrimitiveSet(set);
        draw->drawPrimitiveSet(set);
        // Two draws in one scene final-apply once. After endScene the next draw final-applies
        // again without another setMaterial, so the once-a-frame mark resets while the material
        // stays applied.
        EXPECT_EQ(material.mFinalApplies, 1);
        draw->endScene();
        draw->drawPrimitiveSet(set);
        EXPECT_EQ(material.mFinalApplies, 2);
        EXPECT_EQ(material.mApplies, 1);
        draw->clearDrawContext(context, false);
    };
    {
        SCOPED_TRACE("static");
        check(cHcPrimitiveSet()); // no vertices
    }
    {
        SCOPED_TRACE("dynamic");
        check(cHcPrimitiveSetDynamic());
    }
}

TEST_F(DrawInterfaceTest, TheModifierRestoresTheMaterialItChanged)
{
    struct cModifier : cHcMaterialModifier
    {
        // Logs which material each call gets. Each modify is undone on the same material before
        // the next is modified, and clearDrawContext restores the last one.
        void modify(cHcBaseMaterial& m) override { mLog += &m == mFirst ? "m1 " : "m2 "; }
        void restore(cHcBaseMaterial& m) override { mLog += &m == mFirst ? "r1 " : "r2 "; }
        cHcBaseMaterial* mFirst = nullptr;
        std::string mLog;
    } modifier;
    cCountingMaterial first, second;
    modifier.mFirst = &first;
    cHcDrawContext context;
    context.mMaterialModifier = &modifier;
    draw->setDrawContext(context, false);
    draw->setMaterial(&first, 0, nullptr);
    draw->setMaterial(&second, 0, nullptr);
    draw->clearDrawContext(context, false);
    EXPECT_EQ(modifier.mLog, "m1 r1 m2 r2 ");
    EXPECT_EQ(modifier.mHeldMaterial, nullptr);
}

// ---------------------------------------------------------------------------
// Start-up, shutdown and the dynamic geometry buffer
// ---------------------------------------------------------------------------

TEST_F(DrawInterfaceTest, TheDynamicBufferIsOneMainHeapBlockHeldFromInitToShutdown)
{
    cHcDrawInterface other;
    // Twice the default size gives regions of 786432 bytes, as getDynamicBufferSize reports below.
    // init takes a single main-heap block of three such regions, aligned to 32 bytes, and enables
    // the locked cache.
    other.mWii.setDynamicBufferSize(2 * cHcDrawInterfaceWii::kDefaultDynamicBufferSize);
    const int before = gHcMainMemory->getUsedBytes();
    other.init();
    EXPECT_EQ(gHcMainMemory->getUsedBytes() - before, 3 * 786432);
    ASSERT_NE(other.mWii.mDynamicBuffers, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(other.mWii.mDynamicBuffers) % 32, 0u);
    EXPECT_TRUE(LCHostIsEnabled());
    EXPECT_EQ(other.mWii.mLockedBlendingMatrices, 0xE0003E00u);
    EXPECT_EQ(other.mWii.mLockedWorkArea, 0xE0002A00u);

    // The regions are laid out already: a new size would overrun the block.
    other.mWii.setDynamicBufferSize(100);
    EXPECT_EQ(other.mWii.getDynamicBufferSize(), 786432);

    other.shutdown();
    EXPECT_EQ(gHcMainMemory->getUsedBytes(), before);
    EXPECT_EQ(other.mWii.mDynamicBuffers, nullptr);
    EXPECT_FALSE(LCHostIsEnabled());
    // The block is already gone, so a second shutdown frees nothing.
    other.shutdown(); // nothing left to free
    EXPECT_EQ(gHcMainMemory->getUsedBytes(), before);
    // Shutting the other interface down switched the shared locked cache off, so the fixture's
    // interface is started again.
    draw->init(); // the fixture's interface shares the one locked cache
}

TEST_F(DrawInterfaceTest, NoRoomForTheDynamicBufferStopsWithAClearMessage)
{
    // The main heap is swapped for a 1 KiB one inside EXPECT_EXIT's child process, so the parent's
    // heap global is untouched.
    EXPECT_EXIT(
        {
            cDebugStream::mTidyupCallback = printStopTextInDrawInterface;
            cFxMemoryHeapPassThru small;
            small.init("Small", 1024);
            gHcMainMemory = &small;
            cHcDrawInterface other;
            other.init();
        },
        testing::ExitedWithCode(255), "ERROR: No room for the dynamic geometry buffer.");
}

TEST_F(DrawInterfaceTest, EachSubmittedFrameMovesToTheNextOfThreeBuffers)
{
    cHcDrawInterfaceWii& w = draw->mWii;
    w.mDynamicUsageTracking = true;
    // Starting from region 0, each submit moves on to regions 1, 2, 0, 1. It resets the write
    // offset and that region's current use, but keeps its peak of 700.
    const uint32_t expectedIndex[] = {1, 2, 0, 1};
    for (uint32_t expected : expectedIndex)
    {
        w.mDynamicWriteOffset = 96;
        w.mDynamicCurrentUse[expected] = 500;
        w.mDynamicPeakUse[expected] = 700;
        draw->beginScene();
        display().beginPass();
        draw->endScene();
        draw->submitScene();
        EXPECT_EQ(w.mDynamicBufferIndex, expected);
        EXPECT_EQ(w.mDynamicWriteOffset, 0u);
        EXPECT_EQ(w.mDynamicCurrentUse[expected], 0u);
        EXPECT_EQ(w.mDynamicPeakUse[expected], 700u);
    }
}

// ---------------------------------------------------------------------------
// Skinned and dynamic primitive sets
// ---------------------------------------------------------------------------

TEST_F(DrawInterfaceTest, BlendingTransformsMakePrimitiveSetsDrawSkinned)
{
    cHcPrimitiveSet set;
    cHcDrawContext context;
    draw->setDrawContext(context, false);
    draw->startRecording();
    // Only the draw made while two blending transforms are set goes out as a skinned set and is
    // recorded. With zero transforms the next draw adds no record.
    draw->setNumBlendingTransforms(2);
    draw->drawPrimitiveSet(set);
    EXPECT_EQ(draw->getRecords().size(), 1u);
    draw->setNumBlendingTransforms(0);
    draw->drawPrimitiveSet(set);
    EXPECT_EQ(draw->getRecords().size(), 1u);
    EXPECT_EQ(draw->getCallCount(eHcDrawCall::drawSkinnedSet), 1);
    draw->stopRecording();
}

// A vertex the processor writes: floats as the processor stores them, colours
// as the bytes A, B, G, R.
class cVertexWriter
{
public:
    void floats(std::initializer_list<float> values)
    {
        for (float v : values)
        {
            uint8_t b[4];
            std::memcpy(b, &v, 4);
            mBytes.insert(mBytes.end(), b, b + 4);
        }
    }
    void colour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) { mBytes.insert(mBytes.end(), {a, b, g, r}); }
    std::vector<uint8_t> mBytes;
};

// Writes the writer's bytes into the set as its vertices and unlocks them.
void fill(cHcPrimitiveSetDynamic& set, const cVertexWriter& vertices, unsigned int count)
{
    // The bytes go straight into the set's buffer. As the never-unlocked case shows, nothing is
    // sent until unlockVertexBuffer.
    std::memcpy(set.accessVertexDirect(0), vertices.mBytes.data(), vertices.mBytes.size());
    set.unlockVertexBuffer();
    set.setNumVertices(count);
}

TEST_F(DrawInterfaceTest, ADynamicSetSendsEachFieldInFormatOrder)
{
    cHcVertexTypeWii type(HC_VERTEX_POSITION | HC_VERTEX_NORMAL | HC_VERTEX_COLOUR | HC_VERTEX_TEXCOORD0 |
                          HC_VERTEX_TEXCOORD1);
    cHcPrimitiveSetDynamic set(2, 0, type);
    ASSERT_EQ(set.mCapacity, 2u);
    // 44 = position 12 + normal 12 + colour 4 + two texture coordinates of 8 each.
    EXPECT_EQ(set.mDynamicData.mStride, 44u);
    cVertexWriter vertices;
    for (int i = 0; i < 2; ++i)
    {
        vertices.floats({1.0f + i, 2, 3});
        vertices.floats({0, 1, 0});
        vertices.colour(255, 128, 0, 64);
        vertices.floats({0.25f, 0.75f});
        vertices.floats({0.5f, 0.125f});
    }
    set.mPrimitiveType = GX_LINES;
    fill(set, vertices, 2);
    GXHostSetRecording(true);
    draw->drawPrimitiveSet(set);
    std::vector<std::string> sent;
    bool begun = false;
    for (const std::string& call : recorded())
    {
        // Only calls from GXBegin on are compared, which skips the state sent before the draw. The
        // colour written as A, B, G, R comes back in R, G, B, A order.
        begun = begun || call.rfind("GXBegin(", 0) == 0;
        if (begun)
            sent.push_back(call);
    }
    const std::vector<std::string> expected = {
        "GXBegin(168, 0, 2)",          "GXPosition3f32(1, 2, 3)",    "GXNormal3f32(0, 1, 0)",
        "GXColor4u8(255, 128, 0, 64)", "GXTexCoord2f32(0.25, 0.75)", "GXTexCoord2f32(0.5, 0.125)",
        "GXPosition3f32(2, 2, 3)",     "GXNormal3f32(0, 1, 0)",      "GXColor4u8(255, 128, 0, 64)",
        "GXTexCoord2f32(0.25, 0.75)",  "GXTexCoord2f32(0.5, 0.125)", "GXEnd()",
    };
    EXPECT_EQ(sent, expected);
}

TEST_F(DrawInterfaceTest, ADynamicSetSendsNoMoreThanItsBufferHolds)
{
    cHcVertexTypeWii type(HC_VERTEX_POSITION);
    cVertexWriter vertices;
    for (int i = 0; i < 3; ++i)
        vertices.floats({static_cast<float>(i), 0, 0});
    const struct
    {
        const char* name;
        bool unlocked;
        uint32_t count;
        const char* begin; // null: nothing sent
    } cases[] = {
        {"all three", true, 3, "GXBegin(144, 0, 3)"},
        {"more than the capacity", true, 7, "GXBegin(144, 0, 3)"},
        {"none", true, 0, nullptr},
        {"never unlocked", false, 3, nullptr},
    };
    // A count of 7, above the capacity of 3, is cut to 3. A count of 0, or a buffer never
    // unlocked, sends no GXBegin and no positions.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cHcPrimitiveSetDynamic set(3, 0, type);
        std::memcpy(set.accessVertexDirect(0), vertices.mBytes.data(), vertices.mBytes.size());
        if (c.unlocked)
            set.unlockVertexBuffer();
        set.setNumVertices(c.count);
        GXHostSetRecording(true);
        draw->drawPrimitiveSet(set);
        const std::vector<std::string> begins = recordedNamed("GXBegin");
        if (c.begin == nullptr)
            EXPECT_TRUE(begins.empty());
        else
            EXPECT_EQ(begins, std::vector<std::string>{c.begin});
        EXPECT_EQ(recordedNamed("GXPosition3f32").size(), c.begin == nullptr ? 0u : 3u);
    }
}

// Must show: the primitive count follows the type; bit 0 of the flags keeps
// the count the user set.
TEST_F(DrawInterfaceTest, ADynamicSetCountsItsPrimitivesByType)
{
    cHcVertexTypeWii type(HC_VERTEX_POSITION);
    const struct
    {
        uint32_t type;
        unsigned int vertices;
        uint32_t primitives;
    } cases[] = {
        {GX_LINES, 10, 5},      {GX_LINESTRIP, 1, 0},     {GX_LINESTRIP, 4, 3},    {GX_QUADS, 9, 2},
        {GX_TRIANGLES, 7, 2},   {GX_TRIANGLESTRIP, 2, 0}, {GX_TRIANGLEFAN, 5, 3},  {GX_POINTS, 6, 6},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        cHcPrimitiveSetDynamic set(16, 0, type);
        set.mPrimitiveType = c.type;
        set.mNumPrimitives = 99;
        set.setNumVertices(c.vertices);
        // setNumVertices overwrites the 99 from the type. Lines give 10 → 5 and quads 9 → 2,
        // triangles 7 → 2 and points 6 → 6. Line strips take n − 1 (4 → 3, 1 → 0), triangle strips
        // and fans n − 2 (2 → 0, 5 → 3).
        EXPECT_EQ(set.mNumPrimitives, c.primitives);
    }
    cHcPrimitiveSetDynamic kept(16, cHcPrimitiveSetDynamic::kKeepPrimitiveCount, type);
    kept.mPrimitiveType = GX_LINES;
    kept.mNumPrimitives = 7;
    kept.setNumVertices(10);
    // kKeepPrimitiveCount keeps the hand-set 7 while the vertex count still changes to 10.
    EXPECT_EQ(kept.mNumPrimitives, 7u);
    EXPECT_EQ(kept.mNumVertices, 10u);
}

// Must show: blocks are rounded to the next multiple of 32 strictly above
// the request; three submitted frames come back to region 0 at offset 0.
TEST_F(DrawInterfaceTest, TheDynamicBufferRoundsEachBlockAndRotatesItsRegions)
{
    cHcDrawInterfaceWii& w = draw->mWii;
    const struct
    {
        int size;
        uint32_t taken;
    } cases[] = {{1, 32}, {31, 32}, {32, 64}, {33, 64}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.size);
        const uint32_t before = w.mDynamicWriteOffset;
        auto* block = static_cast<uint8_t*>(w.getDynamicGeometryBuffer(c.size));
        // Blocks follow one another from the write offset. These four requests start at 0, 32, 64
        // and 128, so each stays 32-byte aligned when the buffer is.
        EXPECT_EQ(block, w.mDynamicBuffers + before);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u);
        EXPECT_EQ(w.mDynamicWriteOffset - before, c.taken);
    }
    for (uint32_t frame = 1; frame <= 3; ++frame)
    {
        draw->submitScene();
        EXPECT_EQ(w.mDynamicBufferIndex, frame % 3);
        EXPECT_EQ(w.mDynamicWriteOffset, 0u);
        // After each submit, the next block starts at region frame % 3, regions being one
        // mDynamicBufferSize apart.
        EXPECT_EQ(static_cast<uint8_t*>(w.getDynamicGeometryBuffer(4)),
                  w.mDynamicBuffers + static_cast<size_t>(frame % 3) * w.mDynamicBufferSize);
    }
}

// Must show: with regions of 786,432 bytes, the request whose rounded size
// would reach the end exactly stops the program; the one before it fits.
TEST_F(DrawInterfaceTest, TheRequestThatFillsTheRegionStops)
{
    draw->shutdown();
    draw->mWii.setDynamicBufferSize(786432);
    draw->init();
    cHcDrawInterfaceWii& w = draw->mWii;
    // 786368 is 786432 − 64. Rounded strictly up it takes 786400, leaving 32 bytes. Even a
    // zero-byte request then rounds to 32, reaches the end exactly, and stops.
    w.getDynamicGeometryBuffer(786368); // a multiple of 32: takes 786,400
    EXPECT_EQ(w.mDynamicWriteOffset, 786400u);
    EXPECT_DEATH(w.getDynamicGeometryBuffer(0),
                 "Dynamic geometry buffer needs to be bigger, you've used it all up\\.");
}

// ---------------------------------------------------------------------------
// 2D primitives
// ---------------------------------------------------------------------------

class DrawPrimitiveTest : public DrawInterfaceTest
{
protected:
    void SetUp() override
    {
        DrawInterfaceTest::SetUp();
        cHcTextureData* data = new cHcTextureData();
        data->setMipCount(1);
        // The 64 × 32 texture reads its texels straight from the fixture's pixel vector, filled
        // with 0xFF, so a test can rewrite them before drawing.
        data->getPlatformData().mImageData = pixels.data();
        data->getPlatformData().mImageFormat = HC_IMAGE_FORMAT_COLA8888;
        texture.setData(*data);
        texture.setWidth(64);
        texture.setHeight(32);
    }

    std::vector<uint8_t> pixels = std::vector<uint8_t>(64 * 32 * 4, 0xFF);
    cHcTexture texture;
};

TEST_F(DrawPrimitiveTest, ASpriteSendsFourCornersWithHalfTexelUVs)
{
    draw->setTexture(&texture, 0);
    GXHostSetRecording(true);
    // A sprite at (10, 20), 30 × 40, at depth 0.5. Corners go top-left, bottom-left, bottom-right,
    // top-right. UVs shift by half a texel: 0.5/64 = 0.0078125 in u and 0.5/32 = 0.015625 in v.
    // Green 0.5 × 255 = 127.5 arrives as 127.
    draw->drawPrimitive(cHcSprite({10, 20}, {30, 40}, cHcColour(1, 0.5f, 0, 1), {0, 0}, {1, 1}), 0.5f);
    const std::vector<std::string> expectedPositions = {
        "GXPosition3f32(10, 20, 0.5)", "GXPosition3f32(10, 60, 0.5)", "GXPosition3f32(40, 60, 0.5)",
        "GXPosition3f32(40, 20, 0.5)"};
    EXPECT_EQ(recordedNamed("GXPosition3f32"), expectedPositions);
    const std::vector<std::string> expectedUVs = {format("GXTexCoord2f32(%g, %g)", 0.0078125f, 0.015625f),
                                                  format("GXTexCoord2f32(%g, %g)", 0.0078125f, 1.015625f),
                                                  format("GXTexCoord2f32(%g, %g)", 1.0078125f, 1.015625f),
                                                  format("GXTexCoord2f32(%g, %g)", 1.0078125f, 0.015625f)};
    EXPECT_EQ(recordedNamed("GXTexCoord2f32"), expectedUVs);
    EXPECT_EQ(recordedNamed("GXColor4u8"), std::vector<std::string>(4, "GXColor4u8(255, 127, 0, 255)"));
}

// A colour-indexed texture of three levels with a palette, as a group load
// leaves it.
class IndexedBindingTest : public DrawPrimitiveTest
{
protected:
    void SetUp() override
    {
        DrawPrimitiveTest::SetUp();
        cHcTextureDataWii& platform = texture.getData()->getPlatformData();
        texture.getData()->setMipCount(2);
        platform.mImageFormat = HC_IMAGE_FORMAT_PAL8;
        platform.mPaletteData = palette.data();
        platform.mPaletteEntries = 16;
        platform.mPaletteFormat = HC_IMAGE_FORMAT_COLA5551;
    }
    std::vector<uint8_t> palette = std::vector<uint8_t>(32, 0x80);
};

// Must show: a multi-level colour-indexed texture turns filters 4 and 5 into 1.
TEST_F(IndexedBindingTest, MipMappedIndexedTexturesAreNotFilteredBetweenLevels)
{
    const struct
    {
        int filter, expected;
    } cases[] = {{4, 1}, {5, 1}, {1, 1}, {0, 0}};
    for (const auto& c : cases)
    {
        draw->mWii.mStages[0].mMinFilter = c.filter;
        draw->setTexture(&texture, 0);
        EXPECT_EQ(draw->mWii.mTexObjs[0].minFilter, c.expected) << c.filter;
        EXPECT_TRUE(draw->mWii.mTexObjs[0].flags & 1) << "colour-indexed";
    }
}

void printStop()
{
    // The brackets mark the stop text in stderr, which is then matched against the expected
    // message.
    std::fprintf(stderr, "STOP[%s]\n", cDebugStream::mStopBuf);
}

// Must show: binding takes no palette but RGB5A3.
TEST_F(IndexedBindingTest, APaletteOfAnotherFormatStops)
{
    texture.getData()->getPlatformData().mPaletteFormat = HC_IMAGE_FORMAT_COLA8888;
    EXPECT_EXIT(
        {
            cDebugStream::mTidyupCallback = &printStop;
            draw->setTexture(&texture, 0);
        },
        ::testing::ExitedWithCode(255), "Unsupported palette format.");
}

TEST_F(DrawPrimitiveTest, ASpriteWithoutATextureKeepsItsUVs)
{
    draw->setTexture(nullptr, 0);
    // With no texture the bound width is 0, so no half-texel shift is made and the UVs go out as
    // given.
    EXPECT_EQ(draw->mBound[0].mWidth, 0.0f);
    GXHostSetRecording(true);
    draw->drawPrimitive(cHcSprite({0, 0}, {8, 8}, cHcColour(1, 1, 1, 1), {0.25f, 0.5f}, {1, 1}), 0.0f);
    const std::vector<std::string> uvs = recordedNamed("GXTexCoord2f32");
    ASSERT_EQ(uvs.size(), 4u);
    EXPECT_EQ(uvs[0], "GXTexCoord2f32(0.25, 0.5)");
    EXPECT_EQ(uvs[2], "GXTexCoord2f32(1, 1)");
}

TEST_F(DrawPrimitiveTest, ARotatedSpriteTurnsClockwiseOnScreen)
{
    draw->setTexture(&texture, 0);
    const struct
    {
        float angle;
        cHcPrimCoord pivot, topLeft, size;
        float x, y; // where the top-left corner goes
    } cases[] = {
        {static_cast<float>(M_PI / 2), {0, 0}, {1, 0}, {1, 1}, 0, 1},
        {0.0f, {100, 50}, {-10, -5}, {20, 10}, 90, 45},
    };
    for (const auto& c : cases)
    {
        GXHostSetRecording(true);
        draw->drawPrimitive(
            cHcSpriteRotateable(c.pivot, c.topLeft, c.size, cHcColour(1, 1, 1, 1), {0, 0}, {1, 1}, c.angle),
            0.0f);
        const std::vector<std::string> positions = recordedNamed("GXPosition3f32");
        ASSERT_EQ(positions.size(), 4u);
        float x = 0, y = 0, z = 0;
        ASSERT_EQ(std::sscanf(positions[0].c_str(), "GXPosition3f32(%g, %g, %g)", &x, &y, &z), 3);
        EXPECT_NEAR(x, c.x, 1e-5);
        EXPECT_NEAR(y, c.y, 1e-5);
    }
}

TEST_F(DrawPrimitiveTest, QuadsAndLinesSendTheirCornersInDrawingOrder)
{
    GXHostSetRecording(true);
    draw->drawPrimitive(cHcDrawPrimQuad({0, 0}, {10, 0}, {0, 10}, {10, 10}, cHcColour(1, 0, 0, 1),
                                        cHcColour(0, 1, 0, 1), cHcColour(0, 0, 1, 1), cHcColour(1, 1, 1, 1)),
                        0.0f);
    // Corners given as top-left, top-right, bottom-left, bottom-right go out as top-left,
    // bottom-left, bottom-right, top-right, the sprite's order. A line begins one two-vertex
    // primitive of the same type as the dynamic GX_LINES set.
    EXPECT_EQ(recordedNamed("GXPosition3f32"),
              (std::vector<std::string>{"GXPosition3f32(0, 0, 0)", "GXPosition3f32(0, 10, 0)",
                                        "GXPosition3f32(10, 10, 0)", "GXPosition3f32(10, 0, 0)"}));
    GXHostSetRecording(true);
    draw->drawPrimitive(cHcDrawPrimLine({1, 2}, {3, 4}, cHcColour(1, 1, 1, 1)), 0.0f);
    EXPECT_EQ(recordedNamed("GXBegin"), std::vector<std::string>{"GXBegin(168, 0, 2)"});
}

// ---------------------------------------------------------------------------
// Whole frames
// ---------------------------------------------------------------------------

// One frame as the frame loop draws it.
template <typename tDraw> void drawFrame(cHcDrawInterface& draw, tDraw&& content)
{
    cHcDisplayManager& display = cHcDisplayManager::mSingleInstance;
    draw.beginScene();
    // The content is drawn once per display pass, so an antialiased frame draws it into both
    // bands.
    for (uint32_t pass = 0; pass < display.mPassCount; ++pass)
    {
        display.beginPass();
        draw.setSingleStageDefaultShader();
        draw.mWii.startDrawPrimitives();
        content();
        draw.mWii.endDrawPrimitives();
    }
    draw.endScene();
}

TEST_F(DrawPrimitiveTest, ClearedFramesReachTheVideoOutputWhite)
{
    for (bool aa : {false, true})
    {
        SCOPED_TRACE(aa ? "antialiased" : "one pass");
        display().init(nullptr, 640, 448, "test", false,
                       aa ? cHcDisplayManager::eAntialias_TwoPass : cHcDisplayManager::eAntialias_None,
                       nullptr);
        display().mMinRetracesPerFrame = 1;
        draw->mClearColour = cHcColour(1, 1, 1, 1);
        for (int frame = 0; frame < 3; ++frame)
        {
            // After three submitted frames the shown buffer has been cleared white, whichever pass
            // count is used.
            drawFrame(*draw, [] {});
            draw->submitScene();
        }
        const uint8_t* shown = static_cast<const uint8_t*>(VIGetCurrentFrameBuffer());
        ASSERT_NE(shown, nullptr);
        const uint32_t lines = display().mRenderMode.xfbHeight;
        for (uint32_t line : {0u, lines / 2, lines - 1})
            for (uint32_t x : {0u, 320u, 638u})
            {
                // The external buffer is 640 pixels wide at 2 bytes a pixel. x stops at 638 so the
                // pair read stays inside its line.
                const uint8_t* pair = shown + (line * 640 + x) * 2;
                EXPECT_EQ(pair[0], 235) << line << "," << x; // Y of white
                EXPECT_EQ(pair[1], 128);
            }
    }
}

TEST_F(DrawPrimitiveTest, TestSceneMatchesItsGoldenImage)
{
    // A 64 × 32 checkerboard of blue and yellow 8 × 8 squares, RGBA8 tiled.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const bool yellow = ((x / 8) + (y / 8)) % 2 == 0;
            // RGBA8 tiles are 4 × 4 texels in 64 bytes, A and R pairs in the first 32 and G and B
            // pairs in the next 32, 16 tiles a row. Texel (5, 9) lies in tile 2 × 16 + 1 = 33, at
            // byte 33 × 64 + (1 × 4 + 1) × 2 = 2122.
            const size_t block = static_cast<size_t>((y / 4) * 16 + x / 4) * 64;
            const size_t texel = static_cast<size_t>((y % 4) * 4 + x % 4) * 2;
            pixels[block + texel] = 255;                       // A
            pixels[block + texel + 1] = yellow ? 255 : 0;      // R
            pixels[block + 32 + texel] = yellow ? 255 : 0;     // G
            pixels[block + 32 + texel + 1] = yellow ? 0 : 255; // B
        }
    // The clear of a frame happens with the copy that ends the frame before.
    draw->mClearColour = cHcColour(1, 1, 1, 1);
    drawFrame(*draw, [] {});
    draw->submitScene();
    drawFrame(
        *draw,
        [&]
        {
            draw->setTexture(nullptr, 0);
            draw->drawPrimitive(cHcDrawPrimRectCol({40, 40}, {160, 100}, cHcColour(1, 0, 0, 1)), 0.0f, false);
            draw->setTexture(&texture, 0);
            draw->drawPrimitive(cHcSprite({260, 60}, {128, 64}, cHcColour(1, 1, 1, 1), {0, 0}, {1, 1}), 0.0f);
            draw->drawPrimitive(cHcSpriteRotateable({420, 300}, {-64, -32}, {128, 64}, cHcColour(1, 1, 1, 1),
                                                    {0, 0}, {1, 1}, static_cast<float>(M_PI / 6)),
                                0.0f);
        });
    const gxtest::sImage image = gxtest::capture(640, 448);
    // (100, 100) lies inside the red rectangle, which runs from (40, 40) for 160 × 100. (20, 20)
    // lies outside every shape, so it shows the white clear.
    gxtest::expectColor(image, 100, 100, 255, 0, 0);
    gxtest::expectColor(image, 20, 20, 255, 255, 255);
    gxtest::expectGolden(image, "draw_interface_scene");
}

} // namespace
