// Geometry nodes and the blend-transforms node: which primitive sets a node
// draws and with which transforms, instance draws, the limits of their
// properties and what their destruction returns to which heap.

#include "scene/geometry/geometry_node.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "platform/gx/gx_host.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_context.h"
#include "render/draw/draw_interface.h"
#include "render/draw/draw_statistics.h"
#include "render/geometry/named_geometry_object.h"
#include "render/geometry/primitive_set.h"
#include "render/materials/base_material.h"
#include "render/shaders/shader.h"
#include "scene/geometry/blend_transforms_node.h"
#include "tests/render/draw_fixture.h"
#include "tests/render/geometry/primitive_set_builder.h"

namespace
{

using namespace primtest;

// A material that sets nothing; the nodes read only its settings.
class cPlainMaterial : public cHcBaseMaterial
{
public:
    // No-op overrides, so a draw through this material changes no graphics state and only what the
    // base class holds (view facing, shader) reaches the nodes.
    void apply(unsigned int, cHcLightingRig*, bool) override {}
    void finalApply() override {}
    void unapply() override {}
    cHcBaseMaterial* clone() override { return nullptr; }
};

// Records the transform ids it is asked to prepare blending matrices for.
class cBlendRecordingShader : public cHcShader
{
public:
    // Channel 0 for every set and no matrix work, so updateBlendingMatrices is the only call that
    // leaves a trace.
    int getUVChannel(unsigned int) override { return 0; }
    void updateMatrices(cHcMatrixPipeline&) override {}
    void updateBlendingMatrices(unsigned int count, const unsigned short* ids) override
    {
        // The ids are copied out at once, so a test can compare them after the draw without
        // reading the node's own array.
        mCalls.emplace_back(ids, ids + count);
    }

    // One entry per updateBlendingMatrices call, in call order; the blend-transforms test expects
    // exactly one call holding {7, 6, 5}.
    std::vector<std::vector<unsigned short>> mCalls;
};

// An identity matrix whose element 12 is x. Tests give each matrix its own x (1 to 3, 10 to 13,
// 100 to 103) and find it again in mWorldMatrix.m[12], mBlendMatrices[i].m[12] or the recorded
// GXLoadPosMtxImm text.
cFxMatrix4x4 translation(float x)
{
    cFxMatrix4x4 m = gIdentity;
    m.m[12] = x;
    return m;
}

// Each test starts with the primitive-set heaps, a test display, an initialised draw interface and
// reset draw state; TearDown undoes these in reverse order.
class GeometryNodeTest : public PrimitiveSetHeaps
{
protected:
    void SetUp() override
    {
        PrimitiveSetHeaps::SetUp();
        startTestDisplay();
        draw().init();
        resetDrawState();
        // Taken last, after every allocation SetUp makes, so the destruction test can require the
        // main heap to return to exactly this figure.
        mMainBytesAtStart = gHcMainMemory->getUsedBytes();
    }
    void TearDown() override
    {
        // Both recordings are switched off first, so a test that stopped mid-recording leaves
        // neither the GX host nor the draw interface recording for the next test.
        GXHostSetRecording(false);
        draw().stopRecording();
        resetDrawState();
        draw().shutdown();
        stopTestDisplay();
        PrimitiveSetHeaps::TearDown();
    }
    static cHcDisplayManager& display() { return cHcDisplayManager::mSingleInstance; }
    static cHcDrawInterface& draw() { return cHcDrawInterface::mSingleInstance; }
    static void resetDrawState()
    {
        // Clears the singleton's fields that tests overwrite: context, material, pass, current
        // transform index (set to -2) and blend transform count.
        draw().mDrawContext = nullptr;
        draw().mCurrentMaterial = nullptr;
        draw().mCurrentPass = 0;
        // The view-facing test puts -2 back before each of its draws so that each draw's matrix
        // loads can be counted again from the start.
        draw().mCurrentTransformIndex = -2;
        draw().mWii.mBlendTransformCount = 0;
    }

    // Gives the node `count` sets, each built and its description deleted as
    // the loader does it.
    static void addSets(cHcGeometryNode& node, int count)
    {
        // The count comes first because it sets up the array that setPrimitiveSetByDesc fills. A
        // failing ASSERT in this helper returns only from addSets, not from the calling test.
        node.setPrimitiveSetByDescCount(count);
        for (int i = 0; i < count; ++i)
        {
            cHcPrimitiveSetDescWii* desc = build(oneTriangle());
            ASSERT_NE(desc, nullptr);
            node.setPrimitiveSetByDesc(i, *desc);
        }
        // Checked once every set is in: a refused count or element would leave fewer sets than
        // asked for.
        ASSERT_EQ(node.mPrimitiveSetCount, count);
    }

    // The graphics calls recorded since recording started, by name.
    static std::vector<std::string> recorded(const char* name)
    {
        std::vector<std::string> calls;
        // The "(" keeps a name from also matching a longer call name that begins with it.
        const std::string prefix = std::string(name) + "(";
        for (uint32_t i = 0; i < GXHostRecordCount(); ++i)
        {
            const std::string call = GXHostRecordedCall(i);
            if (call.compare(0, prefix.size(), prefix) == 0)
                calls.push_back(call);
        }
        return calls;
    }

    // Which of the nodes' sets the recorded display-list calls drew, in
    // order, as "node.set".
    static std::vector<std::string> drawnSets(std::initializer_list<const cHcGeometryNode*> nodes)
    {
        // Names each recorded display-list call as "node.set" by comparing its first argument with
        // each set's display list address. n is the node's place in the list, so "1.0" is the
        // second node's first set. A call that matches no set is named "?".
        std::vector<std::string> drawn;
        for (const std::string& call : recorded("GXCallDisplayList"))
        {
            std::string which = "?";
            int n = 0;
            for (const cHcGeometryNode* node : nodes)
            {
                for (int i = 0; i < node->mPrimitiveSetCount; ++i)
                {
                    char expected[64];
                    // The comma after %p ends the address, so one address cannot match as the
                    // first part of a longer one.
                    std::snprintf(expected, sizeof expected, "GXCallDisplayList(%p,",
                                  static_cast<void*>(node->getPrimitiveSet(i)->mData.mDisplayList));
                    if (call.compare(0, std::string(expected).size(), expected) == 0)
                        which = std::to_string(n) + "." + std::to_string(i);
                }
                ++n;
            }
            drawn.push_back(which);
        }
        return drawn;
    }

    int mMainBytesAtStart = 0;
};

TEST_F(GeometryNodeTest, VariantFlagsAndThePassChooseTheSetsDrawn)
{
    // From the table: with no flags all three sets draw in any pass. With per-pass variants only
    // the set numbered by the pass draws, and pass 3 draws nothing because the node has three
    // sets. Adding instance variants in pass 2 still draws set 2. Instanced rendering or instance
    // variants alone draw nothing through draw().
    const struct
    {
        const char* name;
        uint8_t flags;
        unsigned int pass;
        std::vector<std::string> drawn;
    } cases[] = {
        {"no variants", 0, 0, {"0.0", "0.1", "0.2"}},
        {"no variants in a later pass", 0, 1, {"0.0", "0.1", "0.2"}},
        {"per pass, first pass", cHcGeometryNode::kPerPassVariants, 0, {"0.0"}},
        {"per pass, second pass", cHcGeometryNode::kPerPassVariants, 1, {"0.1"}},
        {"per pass, a pass without its set", cHcGeometryNode::kPerPassVariants, 3, {}},
        {"per pass with instance variants",
         cHcGeometryNode::kPerPassVariants | cHcGeometryNode::kInstanceVariants,
         2,
         {"0.2"}},
        {"instanced rendering alone", cHcGeometryNode::kInstancedRendering, 0, {}},
        {"instance variants alone", cHcGeometryNode::kInstanceVariants, 0, {}},
    };
    // One node is used for every case; only its flags and the current pass change between draws.
    cHcGeometryNode* node = new cHcGeometryNode;
    addSets(*node, 3);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        node->mVariantFlags = c.flags;
        draw().mCurrentPass = c.pass;
        // Recording is on only around this case's draw, so drawnSets sees only its calls.
        GXHostSetRecording(true);
        node->draw();
        EXPECT_EQ(drawnSets({node}), c.drawn);
        GXHostSetRecording(false);
    }
    delete node;
}

// Must show: in mode 0 the statistics are never asked and the sets draw as
// they are; in mode 3 each set is one primitive of its vertices in the
// colour of key 0, (69, 38, 73, 255), and no display list is called; per-pass
// variants report set 0 in pass 0 only.
TEST_F(GeometryNodeTest, TheStatisticsColourModeDrawsKeyColouredStripsInstead)
{
    // The colouring mode is global state on the statistics singleton; it is put back to normal at
    // the end so later tests draw display lists again.
    cHcDrawStatistics& statistics = cHcDrawStatistics::getIt();
    cHcGeometryNode* node = new cHcGeometryNode;
    addSets(*node, 2);
    const struct
    {
        int mode;
        uint8_t flags;
        unsigned int pass;
        int strips;
        size_t displayLists;
    } cases[] = {{cHcDrawStatistics::DISPLAY_NORMAL, 0, 0, 0, 2},
                 {cHcDrawStatistics::DISPLAY_ROOMS, 0, 0, 2, 0},
                 {cHcDrawStatistics::DISPLAY_ROOMS, cHcGeometryNode::kPerPassVariants, 0, 1, 0},
                 {cHcDrawStatistics::DISPLAY_ROOMS, cHcGeometryNode::kPerPassVariants, 1, 0, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << " " << int(c.flags) << " " << c.pass);
        statistics.setColouringMode(c.mode);
        node->mVariantFlags = c.flags;
        draw().mCurrentPass = c.pass;
        // mStripsDrawn keeps rising across cases, so each case checks only the difference.
        const int before = statistics.mStripsDrawn;
        GXHostSetRecording(true);
        node->draw();
        GXHostSetRecording(false);
        EXPECT_EQ(statistics.mStripsDrawn - before, c.strips);
        EXPECT_EQ(recorded("GXCallDisplayList").size(), c.displayLists);
        const std::vector<std::string> colours = recorded("GXColor4u8");
        // Each strip is one triangle and each vertex gets one colour call, so two strips give six
        // GXColor4u8 calls.
        EXPECT_EQ(colours.size(), static_cast<size_t>(3 * c.strips));
        for (const std::string& colour : colours)
            EXPECT_EQ(colour, "GXColor4u8(69, 38, 73, 255)");
        if (c.strips > 0) {
            EXPECT_EQ(recorded("GXBegin").front(), "GXBegin(152, 0, 3)"); // the strip of one triangle
        }
    }
    statistics.setColouringMode(cHcDrawStatistics::DISPLAY_NORMAL);
    delete node;
}

TEST_F(GeometryNodeTest, AViewFacingMaterialTurnsTheTransformOncePerNode)
{
    // One indexed matrix at x = 4 is current, with the plain material as the current material so
    // the node reads its view-facing setting.
    cFxMatrix4x4 transform = translation(4);
    cHcDrawContext context;
    context.mTransformSet.mCount = 1;
    context.mTransformSet.mMatrices = &transform;
    draw().setDrawContext(context, true);
    cPlainMaterial material;
    draw().mCurrentMaterial = &material;
    cHcGeometryNodeSameState* node = new cHcGeometryNodeSameState;
    addSets(*node, 2);
    for (auto facing : {cHcBaseMaterial::NOT_VIEW_FACING, cHcBaseMaterial::VIEW_FACING,
                        cHcBaseMaterial::UPRIGHT_VIEW_FACING})
    {
        SCOPED_TRACE(facing);
        material.setViewFacing(facing);
        // Reset before each draw so the node's own transform is loaded again; otherwise the count
        // of loads would not start from zero each time.
        draw().mCurrentTransformIndex = -2;
        GXHostSetRecording(true);
        node->draw();
        // The node's transform, then the turned one once for both sets.
        const size_t loads = facing == cHcBaseMaterial::NOT_VIEW_FACING ? 1u : 2u;
        EXPECT_EQ(recorded("GXLoadPosMtxImm").size(), loads);
        EXPECT_EQ(recorded("GXCallDisplayList").size(), 2u);
        GXHostSetRecording(false);
    }
    draw().mCurrentMaterial = nullptr;
    delete node;
}

// The values pin the bits: setting both flags gives 0x5 and clearing instanced rendering leaves
// 0x1. So per-pass variants is bit 0 and instanced rendering bit 2. A fresh node also has
// occlusion handle -1 and no named object.
TEST_F(GeometryNodeTest, TheVariantPropertiesSetAndClearTheirOwnBits)
{
    cHcGeometryNode node;
    node.setVariantFlag(cHcGeometryNode::kInstancedRendering, true);
    node.setVariantFlag(cHcGeometryNode::kPerPassVariants, true);
    EXPECT_EQ(node.mVariantFlags, 0x5);
    node.setVariantFlag(cHcGeometryNode::kInstancedRendering, false);
    EXPECT_EQ(node.mVariantFlags, 0x1);
    EXPECT_TRUE(node.getVariantFlag(cHcGeometryNode::kPerPassVariants));
    EXPECT_EQ(node.mOcclusionHandle, -1);
    EXPECT_EQ(node.mNamedObject, nullptr);
}

TEST_F(GeometryNodeTest, ANamedObjectShowsByItsVisibilityBitOrElseItsHiddenFlag)
{
    // Index 33 falls in word 33 / 32 = 1, bit 33 % 32 = 1; otherSet has every bit but that one.
    uint32_t visibleSet[2] = {0, 1u << 1}; // bit 33
    uint32_t otherSet[2] = {~0u, ~(1u << 1)};
    // Without a visibility set the object's hidden flag decides; with one, the object's bit
    // decides whatever the flag says; a node with no named object draws even with the flag set.
    const struct
    {
        const char* name;
        bool named;
        bool hidden;
        const uint32_t* visibility;
        bool drawn;
    } cases[] = {
        {"no named object", false, true, nullptr, true},
        {"hidden", true, true, nullptr, false},
        {"hidden bit clear", true, false, nullptr, true},
        {"hidden but its bit set", true, true, visibleSet, true},
        {"shown but its bit clear", true, false, otherSet, false},
    };
    cHcNamedGeometryObject object;
    object.mIndex = 33;
    cHcGeometryNode* node = new cHcGeometryNode;
    addSets(*node, 1);
    cHcDrawContext context;
    // The node reads the visibility set from the current draw context, so the test installs the
    // context directly and changes only mVisibilitySet per case.
    draw().mDrawContext = &context;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        node->mNamedObject = c.named ? &object : nullptr;
        object.mFlags = c.hidden ? cHcNamedGeometryObject::kHidden : 0;
        context.mVisibilitySet = c.visibility;
        // isVisibleForDraw and draw must agree: the single set's display list is called exactly
        // when the node counts as visible.
        EXPECT_EQ(node->isVisibleForDraw(), c.drawn);
        GXHostSetRecording(true);
        node->draw();
        EXPECT_EQ(recorded("GXCallDisplayList").size(), c.drawn ? 1u : 0u);
        GXHostSetRecording(false);
    }
    delete node;
}

TEST_F(GeometryNodeTest, ANodeIsCollidableUnlessItsNamedObjectIsNot)
{
    // A node is collidable with no named object and with a default one; only kNotCollidable on its
    // object turns collision off.
    cHcNamedGeometryObject object;
    cHcGeometryNode node;
    EXPECT_TRUE(node.isCollidable());
    node.mNamedObject = &object;
    EXPECT_TRUE(node.isCollidable());
    object.mFlags = cHcNamedGeometryObject::kNotCollidable;
    EXPECT_FALSE(node.isCollidable());
    EXPECT_EQ(node.getReflectivePrimitiveSetCount(), 0);
}

TEST_F(GeometryNodeTest, ThePlainNodeLoadsTheModelTransformOnlyWhenTransformsAreWorld)
{
    cFxMatrix4x4 placement = translation(7);
    cHcDrawContext context;
    context.mTransformSet.mInstanceMatrix = &placement;
    draw().setDrawContext(context, true);
    cHcGeometryNode* node = new cHcGeometryNode;
    addSets(*node, 1);
    // Recording stays on across both draws; the first loads no matrix, so the one load counted
    // later comes from the second draw.
    GXHostSetRecording(true);
    node->draw();
    EXPECT_TRUE(recorded("GXLoadPosMtxImm").empty());
    EXPECT_EQ(recorded("GXCallDisplayList").size(), 1u);
    // Only with world transforms does the plain node load the context's instance matrix.
    context.mTransformsAreWorld = true;
    node->draw();
    EXPECT_EQ(recorded("GXLoadPosMtxImm").size(), 1u);
    // -1 is what the draw interface holds after this load of the instance matrix, which is none of
    // the indexed transforms (0 and up).
    EXPECT_EQ(draw().mCurrentTransformIndex, -1);
    delete node;
}

TEST_F(GeometryNodeTest, TheSameStateNodeLoadsItsPrimaryTransform)
{
    cFxMatrix4x4 transforms[3] = {translation(1), translation(2), translation(3)};
    cHcDrawContext context;
    context.mTransformSet.mCount = 3;
    context.mTransformSet.mMatrices = transforms;
    draw().setDrawContext(context, true);
    cHcGeometryNodeSameState* node = new cHcGeometryNodeSameState;
    addSets(*node, 1);
    // Ids must fit in 16 bits and not be negative: 70000 and -1 are refused and 2 stays.
    node->setPrimaryTransformID(2);
    node->setPrimaryTransformID(70000); // refused
    node->setPrimaryTransformID(-1);    // refused
    EXPECT_EQ(node->getTransformIndex(), 2);
    node->draw();
    EXPECT_EQ(draw().mCurrentTransformIndex, 2);
    // Transform 2 is translation(3), so the loaded world matrix carries 3 in element 12.
    EXPECT_EQ(draw().mWii.mWorldMatrix.m[12], 3.0f);
    delete node;
}

TEST_F(GeometryNodeTest, ASkinnedNodeSetsItsBlendingMatricesForItsSetsThenNone)
{
    cFxMatrix4x4 transforms[4] = {translation(10), translation(11), translation(12), translation(13)};
    cHcDrawContext context;
    context.mTransformSet.mCount = 4;
    context.mTransformSet.mMatrices = transforms;
    draw().setDrawContext(context, true);
    cHcGeometryNodeSameStateSkinned* node = new cHcGeometryNodeSameStateSkinned;
    addSets(*node, 2);
    node->setTransformIDCount(3);
    // Blend slot i takes transforms[ids[i]], whose element 12 is 10 + ids[i]: 13, 11 and 12 in
    // slot order.
    const int32_t ids[3] = {3, 1, 2};
    for (int i = 0; i < 3; ++i)
        node->setTransformID(i, ids[i]);
    EXPECT_EQ(node->getSkinnedPrimitiveSetCount(), 2);

    // Starts the draw interface's own call counting, which getCallCount reads below.
    draw().startRecording();
    node->draw();
    // Each set went through skinning, which only happens with blending
    // matrices loaded.
    EXPECT_EQ(draw().getCallCount(eHcDrawCall::drawSkinnedSet), 2);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(draw().mWii.mBlendMatrices[i].m[12], 10.0f + static_cast<float>(ids[i]));
    }
    // The blend count is cleared after the last set, so later draws see no blending matrices.
    EXPECT_EQ(draw().mWii.mBlendTransformCount, 0u);
    delete node;
}

TEST_F(GeometryNodeTest, SkinnedTransformIdsBeyondTheEightSlotsAreRefused)
{
    // Traced cases: a count of 9 or -1 is refused and leaves 0 ids. An index past the count or
    // past slot 7 writes nothing. An id of 65536 is refused and its slot stays 0, while 65535 is
    // kept. storedAt0 of 0 shows that unwritten slots read 0.
    const struct
    {
        const char* name;
        int count;
        int index;
        int32_t id;
        int countAfter;
        int32_t storedAt0;
    } cases[] = {
        {"eight ids", 8, 7, 5, 8, 0},
        {"nine ids", 9, 0, 5, 0, 0},
        {"a negative count", -1, 0, 5, 0, 0},
        {"an element past the count", 2, 2, 5, 2, 0},
        {"an element past the slots", 8, 8, 5, 8, 0},
        {"an id outside 16 bits", 1, 0, 65536, 1, 0},
        {"the largest id", 1, 0, 65535, 1, 65535},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cHcGeometryNodeSameStateSkinned node;
        node.setTransformIDCount(c.count);
        node.setTransformID(c.index, c.id);
        EXPECT_EQ(node.getTransformIDCount(), c.countAfter);
        EXPECT_EQ(node.getTransformID(0), c.storedAt0);
        // Only an accepted write is read back; refused ones were checked through slot 0 and the
        // count.
        if (c.index < c.countAfter && c.id <= 0xFFFF)
        {
            EXPECT_EQ(node.getTransformID(c.index), c.id);
        }
    }
}

TEST_F(GeometryNodeTest, MoreThan255SetsAreRefusedAndAStrayElementOnlyFreesItsDescription)
{
    cHcGeometryNode* node = new cHcGeometryNode;
    // Taken after the node exists, so only the set array and its blocks could change the figure.
    const int mainBefore = gHcMainMemory->getUsedBytes();
    for (int count : {256, -1, 1000})
    {
        SCOPED_TRACE(count);
        // 256 and 1000 do not fit the byte that holds the count and -1 is negative; each is
        // refused with no array and nothing taken from the main heap.
        node->setPrimitiveSetByDescCount(count);
        EXPECT_EQ(node->mPrimitiveSetCount, 0);
        EXPECT_EQ(node->mPrimitiveSets, nullptr);
        EXPECT_EQ(gHcMainMemory->getUsedBytes(), mainBefore);
    }
    addSets(*node, 2);
    const uint8_t* list = node->getPrimitiveSet(1)->mData.mDisplayList;
    // Indices 2, -1 and 255 lie outside the two sets; each description is still handed over, and
    // set 1's display list must survive unchanged.
    for (int index : {2, -1, 255})
    {
        SCOPED_TRACE(index);
        cHcPrimitiveSetDescWii* desc = build(oneTriangle());
        ASSERT_NE(desc, nullptr);
        node->setPrimitiveSetByDesc(index, *desc);
    }
    EXPECT_EQ(node->mPrimitiveSetCount, 2);
    EXPECT_EQ(node->getPrimitiveSet(1)->mData.mDisplayList, list);
    EXPECT_EQ(node->getPrimitiveSet(2), nullptr);
    // 255 is the largest count the byte holds.
    node->setPrimitiveSetByDescCount(255);
    EXPECT_EQ(node->mPrimitiveSetCount, 255);
    delete node;
}

// The sets keep no description once built, so reading back at any index gives the same shared
// empty description with no primitives.
TEST_F(GeometryNodeTest, ReadingADescriptionGivesOneSharedEmptyOne)
{
    cHcGeometryNode node;
    addSets(node, 2);
    EXPECT_EQ(&node.getPrimitiveSetByDesc(0), &node.getPrimitiveSetByDesc(1));
    EXPECT_EQ(node.getPrimitiveSetByDesc(0).mNumPrimitives, 0u);
}

TEST_F(GeometryNodeTest, DrawMultiDrawsEachInstanceNotExcludedUnderItsOwnContext)
{
    cFxMatrix4x4 transforms[4] = {translation(100), translation(101), translation(102), translation(103)};
    cHcDrawContext contexts[4];
    for (int i = 0; i < 4; ++i)
    {
        contexts[i].mTransformSet.mCount = 1;
        contexts[i].mTransformSet.mMatrices = &transforms[i];
    }
    // One word backs the four-bit exclusion array; bits 0 and 2 exclude those instances, leaving 1
    // and 3 to draw.
    uint32_t exclusionWords[1] = {0};
    cFxBitArray exclusions(4, exclusionWords);
    exclusions.setBit(0);
    exclusions.setBit(2);
    cHcMultiDrawContext multi(4, exclusions, contexts);

    cHcGeometryNodeSameState* node = new cHcGeometryNodeSameState;
    addSets(*node, 1);
    GXHostSetRecording(true);
    node->drawMulti(multi);

    // Each instance's own transform is loaded right before its set is drawn:
    // the context of that instance was current, and the one before it was
    // cleared (or the transform would not have been loaded again).
    std::vector<std::string> sequence;
    for (uint32_t i = 0; i < GXHostRecordCount(); ++i)
    {
        const std::string call = GXHostRecordedCall(i);
        // A matrix is named by its x value as printed, preceded by a space and followed by ";" or
        // ",", so "100" cannot match inside a longer number.
        if (call.rfind("GXLoadPosMtxImm(", 0) == 0)
        {
            for (const char* x : {"100", "101", "102", "103"})
                if (call.find(std::string(" ") + x + ";") != std::string::npos ||
                    call.find(std::string(" ") + x + ",") != std::string::npos)
                    sequence.push_back(std::string("transform ") + x);
        }
        else if (call.rfind("GXCallDisplayList(", 0) == 0)
        {
            sequence.push_back("draw");
        }
    }
    const std::vector<std::string> expected = {"transform 101", "draw", "transform 103", "draw"};
    EXPECT_EQ(sequence, expected);
    EXPECT_EQ(draw().mDrawContext, nullptr); // the last instance's context was cleared too
    delete node;
}

TEST_F(GeometryNodeTest, TheBlendTransformsNodePassesIgnoreCullCheckToEveryChild)
{
    for (bool ignore : {true, false})
    {
        SCOPED_TRACE(ignore);
        // The children start with the opposite of the parent's flag, so the check after the draw
        // shows the parent's value was copied into both.
        cHcSGNodeBlendTransforms* parent = new cHcSGNodeBlendTransforms;
        cHcGeometryNode* first = new cHcGeometryNode;
        cHcGeometryNode* second = new cHcGeometryNode;
        addSets(*first, 1);
        addSets(*second, 2);
        first->mIgnoreCullCheck = !ignore;
        second->mIgnoreCullCheck = !ignore;
        parent->setChildCount(2);
        parent->setChild(0, first);
        parent->setChild(1, second);
        parent->mIgnoreCullCheck = ignore;
        GXHostSetRecording(true);
        parent->draw();
        EXPECT_EQ(first->mIgnoreCullCheck, ignore);
        EXPECT_EQ(second->mIgnoreCullCheck, ignore);
        // Both children draw all their sets, in child order, whichever way the flag is set.
        const std::vector<std::string> expected = {"0.0", "1.0", "1.1"};
        EXPECT_EQ(drawnSets({first, second}), expected);
        GXHostSetRecording(false);
        // Deleting the parent alone is enough; the destruction test shows the children's blocks
        // return with it.
        delete parent;
    }
}

TEST_F(GeometryNodeTest, TheBlendTransformsNodeHasTheMaterialsShaderPrepareItsIds)
{
    cBlendRecordingShader shader;
    cPlainMaterial material;
    material.setShader(&shader);
    draw().mCurrentMaterial = &material;
    cHcSGNodeBlendTransforms node;
    node.setTransformIDCount(3);
    for (int i = 0; i < 3; ++i)
        node.setTransformID(i, 7 - i);
    node.draw();
    const std::vector<std::vector<unsigned short>> expected = {{7, 6, 5}};
    EXPECT_EQ(shader.mCalls, expected);
    // Without a current material there is no shader to ask.
    draw().mCurrentMaterial = nullptr;
    // Drawn again with no material: the shader must still hold exactly the one earlier call.
    node.draw();
    EXPECT_EQ(shader.mCalls.size(), 1u);
    // The material would destroy a shader no registry holds.
    material.setShader(nullptr);
}

TEST_F(GeometryNodeTest, BlendTransformIdsAreHeldByTheirCountAndRefusedOutsideIt)
{
    cHcSGNodeBlendTransforms node;
    node.setTransformIDCount(3);
    // Count 3: ids 4 and 65535 are kept, index 3 is past the count, and 65536 does not fit 16
    // bits, so slot 1 keeps its 0.
    node.setTransformID(0, 4);
    node.setTransformID(2, 65535);
    node.setTransformID(3, 9);     // past the count
    node.setTransformID(1, 65536); // outside 16 bits
    EXPECT_EQ(node.getTransformIDCount(), 3);
    EXPECT_EQ(node.getTransformID(0), 4);
    EXPECT_EQ(node.getTransformID(1), 0);
    EXPECT_EQ(node.getTransformID(2), 65535);
    // A negative count is taken as 0 and leaves no id array at all.
    node.setTransformIDCount(-2);
    EXPECT_EQ(node.getTransformIDCount(), 0);
    EXPECT_EQ(node.mBlendTransformIDs, nullptr);
}

TEST_F(GeometryNodeTest, DestructionReturnsEveryBlockToItsOwnHeap)
{
    // The sets' blocks come from the second bank, so its usage is recorded here as well as the
    // main heap's.
    const int mem2Before = mem2Heap().getUsedBytes();
    {
        cHcSGNodeBlendTransforms* root = new cHcSGNodeBlendTransforms;
        root->setTransformIDCount(5);
        cHcGeometryNodeSameStateSkinned* skinned = new cHcGeometryNodeSameStateSkinned;
        cHcGeometryNodeSameState* sameState = new cHcGeometryNodeSameState;
        addSets(*skinned, 3);
        addSets(*sameState, 2);
        skinned->setTransformIDCount(2);
        root->setChildCount(2);
        root->setChild(0, skinned);
        root->setChild(1, sameState);
        // The sets took their blocks from the second bank and their tables
        // from the main heap.
        EXPECT_GT(mem2Heap().getUsedBytes(), mem2Before);
        EXPECT_GT(gHcMainMemory->getUsedBytes(), mMainBytesAtStart);
        // A second count releases the sets already there.
        addSets(*sameState, 1);
        delete root;
    }
    // Deleting the root alone must bring back every block: the children, their sets and tables,
    // and both id arrays, each to the heap it came from.
    EXPECT_EQ(mem2Heap().getUsedBytes(), mem2Before);
    EXPECT_EQ(gHcMainMemory->getUsedBytes(), mMainBytesAtStart);
}

} // namespace
