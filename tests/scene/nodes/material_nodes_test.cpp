// Material, collision, light-selector, inserter and sorter nodes as a model
// file fills them.
#include "scene/nodes/material_nodes.h"

#include <gtest/gtest.h>

#include "render/materials/base_material.h"
#include "tests/render/geometry/primitive_set_builder.h"

namespace
{

using namespace primtest;

class MaterialNodesTest : public PrimitiveSetHeaps
{
};

// The heaps' figures after each test (checked by the fixture) show that the
// description, its set description and the set's blocks all went back.
TEST_F(MaterialNodesTest, ACollisionNodeBuildsItsSetAndDeletesBothDescriptions)
{
    cHcSGCollisionNode* node = new cHcSGCollisionNode;
    auto* desc = new cHcCollisionPrimitiveSetDescRangedRef;
    ASSERT_NE(desc, nullptr);
    desc->mPrimitiveSet = build(oneTriangle());
    ASSERT_NE(desc->mPrimitiveSet, nullptr);
    const void* setDesc = desc->mPrimitiveSet;
    node->setPrimitiveSetByDesc(*desc);
    EXPECT_EQ(cHcTemporary::mList.find(desc), nullptr);
    EXPECT_EQ(cHcTemporary::mList.find(setDesc), nullptr);
    EXPECT_NE(node->mPrimitiveSet.mData.mDisplayList, nullptr);
    EXPECT_EQ(node->mPrimitiveSet.mNumPrimitives, 1u);
    EXPECT_EQ(node->getPrimitiveSetByDesc().mPrimitiveSet, nullptr);

    // A description without a set leaves the node an empty one.
    auto* empty = new cHcCollisionPrimitiveSetDesc;
    ASSERT_NE(empty, nullptr);
    node->setPrimitiveSetByDesc(*empty);
    EXPECT_EQ(node->mPrimitiveSet.mData.mDisplayList, nullptr);
    delete node;
}

TEST_F(MaterialNodesTest, TheInserterKeepsTheHeadOfItsMaterialsPrimitiveList)
{
    class cListMaterial : public cHcBaseMaterial
    {
    public:
        void apply(unsigned int, cHcLightingRig*, bool) override {}
        void finalApply() override {}
        void unapply() override {}
        cHcBaseMaterial* clone() override { return nullptr; }
    } material;
    cHcSGMatPrimListInserter inserter;
    inserter.setMaterial(&material);
    EXPECT_EQ(inserter.mPrimitiveListHead, &material.mPrimitiveSets);
    EXPECT_EQ(inserter.getMaterial(), nullptr);
    inserter.setMaterial(nullptr);
    EXPECT_EQ(inserter.mPrimitiveListHead, nullptr);
}

} // namespace
