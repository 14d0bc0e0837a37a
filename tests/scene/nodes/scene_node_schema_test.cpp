// The reflected node classes, primitive-set descriptions and vertex types:
// their records, and a node tree read from the XML object stream.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "metadata/draw_metadata.h"
#include "reflection/streams/serializer.h"
#include "reflection/streams/xml_stream.h"
#include "reflection/types/delta_class.h"
#include "reflection/types/delta_enum.h"
#include "reflection/types/metadata_registry.h"
#include "reflection/values/variant.h"
#include "render/geometry/primitive_set_dx.h"
#include "scene/geometry/blend_transforms_node.h"
#include "scene/geometry/geometry_node.h"
#include "scene/nodes/bounding_nodes.h"
#include "tests/reflection/memory_file.h"
#include "tests/render/geometry/primitive_set_builder.h"
#include "tests/support/schema_expectations.h"

namespace
{

using namespace schema_expectations;

// Each class with its base, the length of its flattened list and its own
// properties, which end the list.
TEST(SceneNodeSchemaTest, EveryClassHasItsBaseAndItsPropertiesInOrder)
{
    // concrete false means the record must carry the abstract flag and no factory functions;
    // flattened -1 skips the count check for a class whose total depends on another schema being
    // registered.
    const struct
    {
        const char* name;
        bool concrete;
        const char* base;
        int flattened;
        std::vector<sProperty> own;
    } cases[] = {
        {"cHcGeometryNode",
         true,
         "cHcSceneGraphNode",
         8,
         {{"PrimitiveSetByDesc", "cHcPrimitiveSetDesc*", kArray | kOwned},
          {"NamedObject", "cHcNamedGeometryObject*", 0},
          {"OcclusionHandle", "sInt16", 0},
          {"PerPassVariants", "bool", 0},
          {"InstanceVariants", "bool", 0},
          {"InstancedRendering", "bool", 0}}},
        {"cHcGeometryNodeSameState", true, "cHcGeometryNode", 9, {{"PrimaryTransformID", "sInt32", 0}}},
        {"cHcGeometryNodeSameStateSkinned", true, "cHcGeometryNode", 9, {{"TransformID", "sInt32", kArray}}},
        {"cHcSGBoundingBox",
         true,
         "cHcSceneGraphNode",
         5,
         {{"TransformID", "sInt32", 0},
          {"BoxMin", "cFxVector4", kAddress},
          {"BoxMax", "cFxVector4", kAddress}}},
        {"cHcSGBoundingBoxOccluded", true, "cHcSGBoundingBox", 6, {{"OcclusionHandle", "sInt16", 0}}},
        {"cHcSGBoundingSphere",
         true,
         "cHcSceneGraphNode",
         5,
         {{"Centre", "cFxVector4", 0}, {"Radius", "sFloat32", 0}, {"TransformID", "sInt32", 0}}},
        {"cHcSGCollisionNode",
         true,
         "cHcSceneGraphNode",
         -1, // with the material schema, 5
         {{"PrimitiveSetByDesc", "cHcCollisionPrimitiveSetDesc*", kOwned},
          {"NamedObject", "cHcNamedGeometryObject*", 0}}},
        {"cHcSGLightSelectorByBox", true, "cHcSceneGraphNode", 3, {{"BoundingBox", "cHcSGBoundingBox*", 0}}},
        {"cHcSGNodeBlendTransforms", true, "cHcSceneGraphNode", 3, {{"TransformID", "sInt32", kArray}}},
        {"cHcSGNodeLODSelector",
         true,
         "cHcSceneGraphNode",
         5,
         {{"LODController", "cHcGeometryLODController*", 0},
          {"TransformID", "sInt32", 0},
          {"Point", "cFxVector4", kAddress}}},
        {"cHcSGNodeZSorter",
         true,
         "cHcSceneGraphNode",
         6,
         {{"SortPoint", "cFxVector4", 0},
          {"TransformID", "sInt32", 0},
          {"SingleChildTransform", "bool", 0},
          {"ChildTransformID", "sInt32", 0}}},
        {"cHcPrimitiveSetDesc", false, nullptr, 1, {{"NumPrimitives", "sUInt32", 0}}},
        {"cHcPrimitiveSetDescDx",
         true,
         "cHcPrimitiveSetDesc",
         7,
         {{"PrimitiveType", "cHcPrimitiveSetDescDx::ePrimitiveType", 0},
          {"VertexIndexMin", "sUInt32", 0},
          {"VertexIndexRange", "sUInt32", 0},
          {"VertexIndexBase", "sInt32", 0},
          {"IndexArrayStart", "sInt32", 0},
          {"NumOriginalTriangles", "sUInt32", 0}}},
        {"cHcPrimitiveSetDescWii",
         true,
         "cHcPrimitiveSetDesc",
         4,
         {{"VertexArray", "cHcPrimitiveSetDescWii::cHcVertexArrayWii*", kOwned},
          {"Indices", "sUInt32", 0},
          {"DataType", "sUInt32", 0}}},
        {"cHcPrimitiveSetDescWii::cHcVertexArrayWii",
         true,
         "cDeltaBlobOwner",
         3,
         {{"DataSize", "sUInt32", 0}, {"ArrayOffset", "sInt32", kArray}, {"ArraySize", "sInt32", kArray}}},
        {"cHcCollisionPrimitiveSetDesc",
         true,
         nullptr,
         1,
         {{"PrimitiveSet", "cHcPrimitiveSetDesc*", kOwned}}},
        {"cHcCollisionPrimitiveSetDescRangedRef",
         true,
         "cHcCollisionPrimitiveSetDesc",
         3,
         {{"MinVertexIndex", "sInt32", 0}, {"NumVertices", "sInt32", 0}}},
        {"cHcVertexType", false, nullptr, 0, {}},
        {"cHcVertexTypeWii", true, "cHcVertexType", 1, {{"Flags", "sUInt32", 0}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const cDeltaClass clazz = classNamed(c.name);
        ASSERT_TRUE(clazz.getExists());
        const sDeltaClass& record = *clazz.getRecord();
        // Every class, abstract or concrete, must be flagged polymorphic.
        EXPECT_NE(record.mFlags & kDeltaClassPolymorphic, 0u);
        EXPECT_EQ((record.mFlags & kDeltaClassAbstract) == 0, c.concrete);
        // No object of an abstract class can come from a file.
        EXPECT_EQ(record.mNew != nullptr, c.concrete);
        EXPECT_EQ(record.mConstruct != nullptr, c.concrete);
        // Only the first base is compared; any further bases are not checked.
        if (c.base != nullptr)
        {
            ASSERT_GE(record.mBaseCount, 1);
            EXPECT_STREQ(record.mBases[0].mBase.get()->mName, c.base);
        }
        else
        {
            EXPECT_EQ(record.mBaseCount, 0);
        }
        if (c.flattened >= 0)
        {
            EXPECT_EQ(record.mPropertyCount, c.flattened);
        }
        // The own properties sit at the end of the flattened list, so they start at the total
        // minus their count: for cHcGeometryNode 8 - 6 = 2, so two inherited properties come
        // first. A negative start means the record holds fewer properties than the case lists, and
        // the assertion stops the check before indexing.
        const int first = record.mPropertyCount - static_cast<int>(c.own.size());
        ASSERT_GE(first, 0);
        expectPropertiesFrom(clazz, first, c.own);
    }
}

TEST(SceneNodeSchemaTest, TheBoxTransformIsReadOnlyAndTheDefaultsAreRecorded)
{
    // TransformID on the bounding box has a getter record but no setter record, so reflection can
    // read it but not assign it.
    const cDeltaProperty transform =
        classNamed("cHcSGBoundingBox").findProperty(cFxName<char>("TransformID"));
    ASSERT_TRUE(transform.getExists());
    EXPECT_EQ(transform.getRecord()->mSet, nullptr);
    EXPECT_NE(transform.getRecord()->mGet, nullptr);

    const cDeltaClass node = classNamed("cHcGeometryNode");
    // The test treats a non-null attribute record on each of these properties as the sign that its
    // default was recorded.
    for (const char* name :
         {"NamedObject", "OcclusionHandle", "PerPassVariants", "InstanceVariants", "InstancedRendering"})
    {
        SCOPED_TRACE(name);
        const cDeltaProperty property = node.findProperty(cFxName<char>(name));
        ASSERT_TRUE(property.getExists());
        EXPECT_NE(property.getRecord()->mAttributes, nullptr);
    }
}

TEST(SceneNodeSchemaTest, PrimitiveTypesStartAtOne)
{
    const cDeltaType type(cFxName<char>("cHcPrimitiveSetDescDx::ePrimitiveType"));
    ASSERT_TRUE(type.getExists());
    // The enum detail holds the member table; names and values are compared together and in order,
    // so a renumbered or reordered member fails.
    const sDeltaEnum& record = *type.getRecord()->mDetail.mEnum.get();
    // Values run from 1 to 6 for the primitive kinds, with the count member at 7, so 0 is not a
    // valid primitive type.
    const std::vector<std::pair<std::string, int>> expected = {
        {"PRIMTYPE_POINTLIST", 1},    {"PRIMTYPE_LINELIST", 2},      {"PRIMTYPE_LINESTRIP", 3},
        {"PRIMTYPE_TRIANGLELIST", 4}, {"PRIMTYPE_TRIANGLESTRIP", 5}, {"PRIMTYPE_TRIANGLEFAN", 6},
        {"NUM_PRIMITIVE_TYPES", 7},
    };
    std::vector<std::pair<std::string, int>> members;
    for (int i = 0; i < record.mMemberCount; ++i)
        members.emplace_back(record.mMembers[i].mName, record.mMembers[i].mValue);
    EXPECT_EQ(members, expected);
}

// ---------------------------------------------------------------------------
// A node tree read from a file
// ---------------------------------------------------------------------------

class cTreeWriter
{
public:
    // Writing begins at construction, so each begin, value and blob call goes straight to the
    // stream in the order made; finish must come last, since it closes the stream before the bytes
    // are taken.
    cTreeWriter() : mStream(mFile) { mStream.beginWriting(); }

    void begin(const char* name, int children)
    {
        // children is the number of child chunks that follow; the calls below do not count blob
        // chunks in it, for example 3 for the vertex array even though a blob follows its three
        // properties.
        mStream.writeBeginParentChunk(cFxName<char>(name), 0, children);
    }
    void end(const char* name) { mStream.writeEndParentChunk(cFxName<char>(name)); }
    void value(const char* name, const char* type, const std::string& text)
    {
        // The variant takes the named reflected type and is filled from text, so every value in
        // the file is written in its type's own string form.
        cDeltaVariant v{cDeltaType(cFxName<char>(type))};
        // Widening one char to one char16_t keeps the text only when it is ASCII, which all the
        // values here are.
        const std::u16string wide(text.begin(), text.end());
        v.assignString(cFxString<char16_t>(wide.c_str()));
        mStream.writeValueChunk(cFxName<char>(name), v);
    }
    // An array property is written as a parent chunk holding one value chunk per element, each
    // repeating the property's name.
    void values(const char* name, const char* type, const std::vector<std::string>& texts)
    {
        begin(name, static_cast<int>(texts.size()));
        for (const std::string& text : texts)
            value(name, type, text);
        end(name);
    }
    void blob(std::vector<uint8_t> bytes)
    {
        mStream.writeBlobChunk(bytes.data(), static_cast<int>(bytes.size()));
    }

    std::vector<unsigned char> finish()
    {
        mStream.endWriting();
        return mFile.getBytes();
    }

private:
    cMemoryFile mFile;
    cDeltaXmlSerializationStream mStream;
};

using SceneNodeLoadTest = primtest::PrimitiveSetHeaps;

TEST_F(SceneNodeLoadTest, ANodeTreeLoadsFromTheXmlObjectStream)
{
    const primtest::sStrip strip = primtest::oneTriangle();
    const std::vector<uint8_t>& positions = strip.arrays[0].bytes;
    std::vector<uint8_t> list = primtest::displayList(strip);
    // The display list is padded to the size calcDisplayListSize gives for 3 indices and data type
    // 0x1, matching the Indices and DataType values written below.
    list.resize(cHcPrimitiveSetDescWii::calcDisplayListSize(3, 0x1));

    cTreeWriter w;
    w.begin("cHcSceneGraphNode", 1);
    w.begin("Child", 4);
    {
        w.begin("cHcGeometryNodeSameState", 4);
        w.value("PrimaryTransformID", "sInt32", "3");
        w.value("PerPassVariants", "bool", "1");
        w.value("OcclusionHandle", "sInt16", "12");
        w.begin("PrimitiveSetByDesc", 1);
        w.begin("cHcPrimitiveSetDescWii", 4);
        w.value("NumPrimitives", "sUInt32", "1");
        w.value("Indices", "sUInt32", "3");
        w.value("DataType", "sUInt32", "1");
        w.begin("VertexArray", 1);
        w.begin("cHcPrimitiveSetDescWii::cHcVertexArrayWii", 3);
        // DataSize and the single ArraySize both equal the position byte count, with offset 0, so
        // the one array spans the whole blob that follows.
        w.value("DataSize", "sUInt32", std::to_string(positions.size()));
        w.values("ArrayOffset", "sInt32", {"0"});
        w.values("ArraySize", "sInt32", {std::to_string(positions.size())});
        w.blob(positions);
        w.end("cHcPrimitiveSetDescWii::cHcVertexArrayWii");
        w.end("VertexArray");
        // This second blob belongs to the primitive set itself and comes after its VertexArray
        // chunk closes; the first blob sits inside the vertex array chunk.
        w.blob(list);
        w.end("cHcPrimitiveSetDescWii");
        w.end("PrimitiveSetByDesc");
        w.end("cHcGeometryNodeSameState");
    }
    {
        // Nine ids do not fit the eight blending slots.
        w.begin("cHcGeometryNodeSameStateSkinned", 1);
        w.values("TransformID", "sInt32", {"1", "2", "3", "4", "5", "6", "7", "8", "9"});
        w.end("cHcGeometryNodeSameStateSkinned");
    }
    {
        w.begin("cHcSGNodeBlendTransforms", 2);
        // IgnoreCullCheck is not among this class's own properties listed above, so it is written
        // through the inherited part of the flattened list.
        w.value("IgnoreCullCheck", "bool", "1");
        w.values("TransformID", "sInt32", {"4", "5"});
        w.end("cHcSGNodeBlendTransforms");
    }
    {
        // Only two of the sphere's three own properties are written; Centre is left unset.
        w.begin("cHcSGBoundingSphere", 2);
        w.value("Radius", "sFloat32", "2.5");
        w.value("TransformID", "sInt32", "6");
        w.end("cHcSGBoundingSphere");
    }
    w.end("Child");
    w.end("cHcSceneGraphNode");
    cMemoryFile file(w.finish());

    cDeltaSerializer serializer;
    const cDeltaAccessor root = serializer.load(file);
    ASSERT_EQ(root.getType(), cDeltaType(cFxName<char>("cHcSceneGraphNode")));
    // The static_cast relies on the type check just above, which requires the root to be exactly
    // cHcSceneGraphNode.
    cHcSceneGraphNode* tree = static_cast<cHcSceneGraphNode*>(root.getData());
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->getChildCount(), 4);

    auto* sameState = dynamic_cast<cHcGeometryNodeSameState*>(tree->getChild(0));
    ASSERT_NE(sameState, nullptr);
    EXPECT_EQ(sameState->getTransformIndex(), 3);
    // The PerPassVariants bool becomes a single bit of mVariantFlags; InstanceVariants and
    // InstancedRendering were not written, so only this bit is expected.
    EXPECT_EQ(sameState->mVariantFlags, cHcGeometryNode::kPerPassVariants);
    EXPECT_EQ(sameState->mOcclusionHandle, 12);
    // NamedObject was not written, so it stays null.
    EXPECT_EQ(sameState->mNamedObject, nullptr);
    ASSERT_EQ(sameState->mPrimitiveSetCount, 1);
    EXPECT_EQ(sameState->getPrimitiveSet(0)->mNumPrimitives, 1u);
    EXPECT_NE(sameState->getPrimitiveSet(0)->mData.mDisplayList, nullptr);

    auto* skinned = dynamic_cast<cHcGeometryNodeSameStateSkinned*>(tree->getChild(1));
    ASSERT_NE(skinned, nullptr);
    // The expected count is 0, not 8: the whole nine-id list is dropped rather than cut down to
    // the slots.
    EXPECT_EQ(skinned->getTransformIDCount(), 0);
    // OcclusionHandle was not written for this node, so it reads -1, unlike the 12 given to the
    // first child.
    EXPECT_EQ(skinned->mOcclusionHandle, -1);

    auto* blend = dynamic_cast<cHcSGNodeBlendTransforms*>(tree->getChild(2));
    ASSERT_NE(blend, nullptr);
    EXPECT_TRUE(blend->mIgnoreCullCheck);
    ASSERT_EQ(blend->getTransformIDCount(), 2);
    EXPECT_EQ(blend->mBlendTransformIDs[1], 5);

    auto* sphere = dynamic_cast<cHcSGBoundingSphere*>(tree->getChild(3));
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(sphere->mRadius, 2.5f);
    EXPECT_EQ(sphere->mTransformID, 6);

    // The loaded tree belongs to the test, and with no ownership bits set, deleting the root is
    // expected to release every child beneath it.
    delete tree;
}

} // namespace
