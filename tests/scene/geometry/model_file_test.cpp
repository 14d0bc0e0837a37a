// Model files written by the asset tool, loaded with cHcGeometry::load: what
// each description gives arrives in the model and its nodes, in both object
// streams; file names, missing files and files that disagree with their own
// data.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "reflection/types/metadata_registry.h"
#include "render/geometry/primitive_set.h"
#include "render/materials/animated_material.h"
#include "render/materials/explicit_state_material.h"
#include "render/textures/texture.h"
#include "scene/geometry/geometry.h"
#include "scene/geometry/geometry_node.h"
#include "scene/nodes/bounding_nodes.h"
#include "scene/nodes/material_nodes.h"
#include "tests/game/debug_capture_test_support.h"
#include "tests/render/textures/texture_group_files.h"
#include "tests/scene/geometry/model_tool_files.h"
#include "tests/support/threaded_tests.h"

namespace
{

using modeltest::ModelFileTest;

// Counts every triangle handed to it and, apart, those whose centre lies more than 0.5 along its
// own normal. For a triangle on the face z = 1 with corners (-1, -1, 1), (1, -1, 1) and (1, 1, 1),
// the centre is (1/3, -1/3, 1) and the normal (0, 0, 1) gives 1, so it counts as outward; the
// reversed normal gives -1, so it does not.
class cCollect : public iHcTriangleVisitor
{
public:
    bool visitTriangle(cFxVector4* vertices, cFxVector2*, cFxVector4& normal, bool&) override
    {
        cFxVector4 centre = (vertices[0] + vertices[1] + vertices[2]) * (1.0f / 3.0f);
        // The dot product of the centre and the normal measures how far the face sits from the
        // origin along its normal, so inward normals on a cube around the origin come out
        // negative.
        mOutward += centre.x * normal.x + centre.y * normal.y + centre.z * normal.z > 0.5f ? 1 : 0;
        ++mCount;
        return true;
    }
    int mCount = 0;
    int mOutward = 0;
};

// Yields null when the node is of another type, or when the node itself is null, so the ASSERT_NE
// after each call checks the graph's shape before anything dereferences it.
template <class T> T* as(cHcSceneGraphNode* node)
{
    return dynamic_cast<T*>(node);
}

// The bool parameter is passed as load's second argument, and the instantiation below names false
// "Xml" and true "Binary", so every TEST_P runs once for each stream.
class ModelToolFilesTest : public ModelFileTest, public ::testing::WithParamInterface<bool>
{
};

// The cube: its controller, its lit material, the selector, material node
// and geometry node of its graph, and twelve triangles facing out.
ENGINE_TEST_SUITE_STARTS_THREADS(ModelToolFilesTest);
TEST_P(ModelToolFilesTest, TheCubeLoadsWithItsControllerMaterialAndFaces)
{
    cHcGeometry* model = load("cube", GetParam(), "Cube");
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->mLODControllerCount, 1u);
    const cHcGeometryLODController& controller = *model->getLODController(0);
    ASSERT_EQ(controller.mLODCount, 1u);
    // The one level is visible out to 100 units, and so is the controller as a whole.
    EXPECT_EQ(controller.mVisibleDistances[0], 100.0f);
    EXPECT_EQ(controller.mMaxVisibleDistance, 100.0f);
    ASSERT_EQ(model->mMaterialCount, 1u);
    auto* material = dynamic_cast<cHcExplicitStateMaterial*>(model->getMaterial(0));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->getName(), cFxName<char>("CubeLit"));
    EXPECT_EQ(material->getDiffuseAsVec().y, 0.6f);
    EXPECT_TRUE(material->getBackFaceCulled());
    ASSERT_EQ(model->mNumTransforms, 1u);
    EXPECT_EQ(model->mTransformNames[0], cFxName<char>("Cube"));
    // The cube's only transform has no parent, shown as -1, whereas the strip's Tip below depends
    // on transform 0.
    EXPECT_EQ(model->mTransformDependencies[0], -1);
    EXPECT_EQ(model->mRootMaxExtents.x, 1.0f);

    // The expected chain is selector, then material node, then same-state geometry node, each
    // reached through child 0 and type-checked before the next step.
    auto* selector = as<cHcSGNodeLODSelector>(model->mRoot);
    ASSERT_NE(selector, nullptr);
    EXPECT_EQ(selector->mLODController, model->getLODController(0));
    EXPECT_EQ(selector->mPoint.w, 1.0f);
    auto* materialNode = as<cHcSGNodeMaterial>(selector->getChild(0));
    ASSERT_NE(materialNode, nullptr);
    // The material node holds the very material in the model's list, compared by address.
    EXPECT_EQ(materialNode->mMaterial, model->getMaterial(0));
    auto* geometry = as<cHcGeometryNodeSameState>(materialNode->getChild(0));
    ASSERT_NE(geometry, nullptr);
    EXPECT_EQ(geometry->getPrimaryTransformID(), 0);
    ASSERT_EQ(geometry->getPrimitiveSetByDescCount(), 1);
    const cHcPrimitiveSet* set = geometry->getPrimitiveSet(0);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->mNumPrimitives, 12u);
    cCollect faces;
    set->mData.walkTriangles(faces, false);
    EXPECT_EQ(faces.mCount, 12);
    // All twelve triangles must face out, not just be present.
    EXPECT_EQ(faces.mOutward, 12);
}

// The skinned strip: two transforms, the second four units along x from its
// parent, and a skinned node blending both with the weights the vertices give.
TEST_P(ModelToolFilesTest, TheSkinnedStripLoadsWithItsBonesAndWeights)
{
    cHcGeometry* model = load("skinned_strip", GetParam(), "Strip");
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->mNumTransforms, 2u);
    EXPECT_EQ(model->mTransformNames[1], cFxName<char>("Tip"));
    EXPECT_EQ(model->mTransformDependencies[1], 0);
    // With row vectors the translation sits in elements 12 to 14, so m[12] is the four units along
    // x. It is checked in both the local and the source local-to-parent matrices.
    EXPECT_EQ(model->mLocalTransforms[1].m[12], 4.0f);
    EXPECT_EQ(model->mSourceLToPTransforms[1].m[12], 4.0f);
    // The skinned node is the root's first child here, with no selector or material node checked
    // in between.
    auto* skinned = as<cHcGeometryNodeSameStateSkinned>(model->mRoot->getChild(0));
    ASSERT_NE(skinned, nullptr);
    ASSERT_EQ(skinned->getTransformIDCount(), 2);
    EXPECT_EQ(skinned->getTransformID(1), 1);
    const cHcPrimitiveSet* set = skinned->getPrimitiveSet(0);
    ASSERT_NE(set, nullptr);
    // A skinned set must carry per-vertex weights, so a null weight block fails the test before
    // the stride is read.
    ASSERT_NE(set->mData.mWeights, nullptr);
    EXPECT_EQ(set->mData.mArrays[0].mStride, 24u);
    EXPECT_EQ(set->mNumPrimitives, 8u);
}

// The named objects: the nodes point at the model's own objects, with the
// names and flags the description gives.
TEST_P(ModelToolFilesTest, NamedObjectsAreTheOnesTheirNodesPointAt)
{
    cHcGeometry* model = load("named_objects", GetParam(), "House");
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->mNamedObjectCount, 2u);
    cHcNamedGeometryObject& door = *model->getNamedObject(0);
    cHcNamedGeometryObject& window = *model->getNamedObject(1);
    EXPECT_EQ(door.getName(), cFxName<char>("Door"));
    EXPECT_EQ(door.mFlags, 1u); // hidden
    EXPECT_EQ(door.mSphereRadius, 1.5f);
    EXPECT_EQ(window.getName(), cFxName<char>("Window"));
    EXPECT_EQ(window.mFlags, 2u); // not collidable
    EXPECT_EQ(window.mSphereCentre.x, 3.0f);
    ASSERT_EQ(model->mRoot->getChildCount(), 2);
    // Each geometry node points at the named object stored in the model itself, by address, in the
    // same order as the list.
    EXPECT_EQ(as<cHcGeometryNode>(model->mRoot->getChild(0))->mNamedObject, &door);
    EXPECT_EQ(as<cHcGeometryNode>(model->mRoot->getChild(1))->mNamedObject, &window);
}

// The selector's two levels: the square to 10 units, the triangle to 30.
TEST_P(ModelToolFilesTest, TheSelectorChoosesBetweenItsTwoLevels)
{
    cHcGeometry* model = load("lod_selector", GetParam(), "Marker");
    ASSERT_NE(model, nullptr);
    auto* selector = as<cHcSGNodeLODSelector>(model->mRoot);
    ASSERT_NE(selector, nullptr);
    ASSERT_EQ(selector->mLODController, model->getLODController(0));
    const cHcGeometryLODController& controller = *selector->mLODController;
    EXPECT_EQ(controller.mMaxVisibleDistance, 30.0f);
    // The cases probe both edges: 10 is still level 0 and 30 still level 1, so each bound is
    // inclusive. Past the controller's maximum of 30 the result is -1, meaning no level at all.
    const struct
    {
        float distance;
        int level;
    } cases[] = {{5, 0}, {10, 0}, {10.5f, 1}, {30, 1}, {30.5f, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(controller.getLODForDistance(c.distance), c.level) << c.distance;
    ASSERT_EQ(selector->getChildCount(), 2);
    // Level 0 is the square, made of two triangles, and level 1 is the single triangle.
    EXPECT_EQ(as<cHcGeometryNode>(selector->getChild(0))->getPrimitiveSet(0)->mNumPrimitives, 2u);
    EXPECT_EQ(as<cHcGeometryNode>(selector->getChild(1))->getPrimitiveSet(0)->mNumPrimitives, 1u);
}

// The lambda gives the generated test names their Xml or Binary suffix in place of an index.
INSTANTIATE_TEST_SUITE_P(Streams, ModelToolFilesTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return info.param ? "Binary" : "Xml"; });

// A model named "tree" is read from tree.GeoWii; a missing one gives null.
// Neither leaves temporaries behind.
ENGINE_TEST_SUITE_STARTS_THREADS(ModelFileTest);
TEST_F(ModelFileTest, AModelIsReadFromItsNameWithTheExtension)
{
    // Both files hold the same model. Only the one whose name ends in .GeoWii is found, because
    // load appends that extension to the name it is given.
    writeDiscFile("tree.GeoWii", modeltest::makeModel("lod_selector", true));
    writeDiscFile("bush.Geo", modeltest::makeModel("lod_selector", true));
    cHcGeometry* tree = cHcGeometry::load(cFxString<char>("@app:tree"));
    EXPECT_NE(tree, nullptr);
    // No temporary bytes remain after a success, nor after the two failed loads below.
    EXPECT_EQ(temporaryBytes(), 0);
    EXPECT_EQ(cHcGeometry::load(cFxString<char>("@app:bush")), nullptr);
    EXPECT_EQ(cHcGeometry::load(cFxString<char>("@app:missing")), nullptr);
    EXPECT_EQ(temporaryBytes(), 0);
}

// Replaces `from` by `to` in the tool's XML for the description.
std::vector<unsigned char> edited(const std::string& source, const std::string& from, const std::string& to)
{
    // false asks for the XML stream, so the edits below work on text.
    const std::vector<unsigned char> good = modeltest::makeModel(source, false);
    std::string text(good.begin(), good.end());
    // Only the first occurrence is replaced. When the text is missing, the expectation fails and
    // the file goes out unedited; the good file then loads, so the refusal check fails too.
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return std::vector<unsigned char>(text.begin(), text.end());
}

// One edit to the good file: a name for the trace, the exact text to find and its replacement.
struct sBrokenCase
{
    const char* name;
    const char* from;
    const char* to;
};

class BrokenModelTest : public ModelFileTest
{
protected:
    // Each edit makes the file disagree with itself: it is refused, naming
    // the file, and leaves no temporaries and no blocks behind.
    void expectRefused(const sBrokenCase* cases, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            SCOPED_TRACE(cases[i].name);
            // Every case rewrites the same disc file, so each load reads only that case's edit.
            writeDiscFile("models/Broken.GeoWii", edited("lod_selector", cases[i].from, cases[i].to));
            // The capture is created before the load so that it records the message the refused
            // load writes.
            cDebugCapture capture;
            EXPECT_EQ(cHcGeometry::load(cFxString<char>("@app:models/Broken")), nullptr);
            EXPECT_NE(std::string(capture.last()).find("models/Broken.GeoWii"), std::string::npos)
                << capture.last();
            EXPECT_EQ(temporaryBytes(), 0);
            // Nothing may remain allocated in the second heap, so a refused load must release
            // every block it had read.
            EXPECT_EQ(mMem2Heap.getUsedBytes(), 0);
        }
    }
};

ENGINE_TEST_SUITE_STARTS_THREADS(BrokenModelTest);
TEST_F(BrokenModelTest, TransformListsOfAnotherCountAreRefused)
{
    // Item tags carry a d:type attribute, so the bare tag followed by a line break matches only
    // the list's opening tag. Each edit inserts one extra entry right after it, making that list
    // longer than the others.
    const sBrokenCase cases[] = {
        {"one name too many", "<TransformName>\r\n",
         "<TransformName>\r\n<TransformName d:type=\"cDeltaString\">Extra</TransformName>\r\n"},
        {"one parent too many", "<TransformDependency>\r\n",
         "<TransformDependency>\r\n<TransformDependency d:type=\"sInt32\">0</TransformDependency>\r\n"},
    };
    expectRefused(cases, std::size(cases));
}

// A node the draw would use unchecked, a level-of-detail node without its
// controller or one naming a transform the model lacks, makes the whole
// model refused.
TEST_F(BrokenModelTest, NodesWithoutTheirReferenceOrTransformAreRefused)
{
    // The first case deletes the controller reference outright by replacing it with nothing. The
    // second points the selector at transform 7.
    const sBrokenCase cases[] = {
        {"selector without a controller", "<LODController d:type=\"ref\">1</LODController>", ""},
        {"selector on a missing transform", "<TransformID d:type=\"sInt32\">0</TransformID>",
         "<TransformID d:type=\"sInt32\">7</TransformID>"},
    };
    expectRefused(cases, std::size(cases));
}

// Primitive sets whose counts or block sizes disagree with their blocks make
// the whole model refused.
TEST_F(BrokenModelTest, PrimitiveSetsThatDisagreeWithTheirBlocksAreRefused)
{
    // The first three raise a count or size beyond what its block holds. The fourth changes the
    // declared data type so that it calls for arrays the set does not have.
    const sBrokenCase cases[] = {
        {"strip longer than its list", "\"sUInt32\">9</Indices>", "\"sUInt32\">99</Indices>"},
        {"vertex data beyond its arrays", "\"sUInt32\">48</DataSize>", "\"sUInt32\">4096</DataSize>"},
        {"array beyond the data", "\"sInt32\">48</ArraySize>", "\"sInt32\">480</ArraySize>"},
        {"format without the arrays", "\"sUInt32\">1</DataType>", "\"sUInt32\">4353</DataType>"},
    };
    expectRefused(cases, std::size(cases));
}

// The textures "Sky" and "Font" for the materials to find, and the class
// name the draw start-up maps.
class MaterialModelTest : public ModelFileTest
{
protected:
    void SetUp() override
    {
        ModelFileTest::SetUp();
        // The texture group is loaded into this 1 MiB heap, with the second heap passed alongside
        // it.
        ASSERT_TRUE(mGroupHeap.init("Groups", 1 << 20));
        texture_files::sTexture sky;
        sky.mName = "Sky";
        texture_files::sTexture font;
        font.mName = "Font";
        writeDiscFile("textures/ModelTextures.TgWii", texture_files::groupXml({sky, font}));
        ASSERT_NE(cHcTexture::loadGroup(cFxString<char>("@app:textures/ModelTextures"), &mGroupHeap,
                                        &mMem2Heap, false),
                  nullptr);
        mSky = cHcTexture::find(cFxName<char>("sky"));
        mFont = cHcTexture::find(cFxName<char>("font"));
        cDeltaMetaDataRegistry& registry = cDeltaMetaDataRegistry::getRegistered();
        // The pseudonym table is initialised in main memory before the one mapping is added.
        registry.initPseudonyms(*gHcMainMemory);
        registry.addPseudonym(cFxName<char>("cHcMaterial"), cFxName<char>("cHcAnimatedMaterial"));
    }
    void TearDown() override
    {
        // Models and textures are removed before the registry and the base fixture shut down, and
        // the group heap goes last, so nothing still lives in it when it is shut down.
        cHcGeometry::removeAll();
        cHcTexture::removeAll();
        cDeltaMetaDataRegistry::getRegistered().shutdown();
        ModelFileTest::TearDown();
        mGroupHeap.shutdown();
    }

    cFxMemoryHeapPassThru mGroupHeap;
    cHcTexture* mSky = nullptr;
    cHcTexture* mFont = nullptr;
};

// The material schema's two fixtures, written by the tool into a model's
// Material list, load with the same values.
ENGINE_TEST_SUITE_STARTS_THREADS(MaterialModelTest);
TEST_F(MaterialModelTest, TheSchemaFixturesMaterialsLoadFromTheToolsModel)
{
    // Only the XML stream is used here, since the fixture is not parameterised.
    cHcGeometry* model = load("materials", false, "Materials");
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->mMaterialCount, 2u);
    // typeid demands the exact class rather than any subclass, which is what makes the static_cast
    // below valid.
    ASSERT_EQ(typeid(*model->getMaterial(0)), typeid(cHcExplicitStateMaterial));
    auto* crate = static_cast<cHcExplicitStateMaterial*>(model->getMaterial(0));
    EXPECT_EQ(crate->mName, cFxName<char>("Crate"));
    ASSERT_EQ(crate->getTextureByNameCount(), 2);
    EXPECT_EQ(crate->getTexture(0), mSky);
    EXPECT_EQ(crate->getTexture(1), mFont);
    EXPECT_EQ(crate->getCollisionSurfaceId(), 4u); // WOOD
    // The crate's checks cover texture binding, collision, view facing, colours, per-pass UV
    // offset, sampler state, depth write and alpha, one value for each field the fixture sets.
    EXPECT_EQ(crate->mViewFacing, cHcBaseMaterial::UPRIGHT_VIEW_FACING);
    EXPECT_FALSE(crate->getCollidable());
    EXPECT_EQ(crate->mCustomMaxVisibleDistance, 150.0f);
    ASSERT_NE(crate->mPassPlatformData, nullptr);
    EXPECT_EQ(crate->mPassPlatformData[0].mVOffset, 0.75f);
    EXPECT_EQ(crate->mDiffuse, cHcColour(1.0f, 0.5f, 0.25f, 0.75f));
    EXPECT_EQ(crate->mAmbient, cHcColour(0.125f, 0.25f, 0.375f, 1.0f));
    EXPECT_EQ(crate->mSpecularPower, 8.0f);
    EXPECT_EQ(crate->getTextureAddrModeU(1), HC_TEXTURE_ADDR_MODE_MIRROR);
    EXPECT_EQ(crate->getTextureAddrModeV(0), HC_TEXTURE_ADDR_MODE_BORDER);
    EXPECT_EQ(crate->getMagFilter(1), HC_FILTER_MODE_ANISOTROPIC);
    EXPECT_EQ(crate->getMinFilter(0), HC_FILTER_MODE_DISABLE);
    EXPECT_EQ(crate->getMipLodBias(0), -0.5f);
    EXPECT_FALSE(crate->mZWriteEnabled);
    EXPECT_EQ(crate->mAlphaRef, 128u);
    EXPECT_EQ(crate->mAlphaMode, cHcExplicitStateMaterial::ALPHA_MODE_BLEND);
    EXPECT_EQ(crate->mLightGlowFadeDistance, 12.0f);

    // The second material must come out as the animated class, so its UV controllers and texture
    // animators can be read.
    ASSERT_EQ(typeid(*model->getMaterial(1)), typeid(cHcAnimatedMaterial));
    auto* water = static_cast<cHcAnimatedMaterial*>(model->getMaterial(1));
    EXPECT_EQ(water->mName, cFxName<char>("Water"));
    ASSERT_EQ(water->getTextureByNameCount(), 2);
    EXPECT_EQ(water->getTexture(0), mFont);
    EXPECT_EQ(water->getCollisionSurfaceId(), 10u); // WATER
    EXPECT_EQ(water->getTextureAddrModeU(1), HC_TEXTURE_ADDR_MODE_CLAMP);
    EXPECT_EQ(water->getMipFilter(0), HC_FILTER_MODE_LINEAR);
    EXPECT_EQ(water->mZTestType, HC_ZTEST_ALWAYS);
    ASSERT_EQ(water->getUVControllerCount(), 2);
    EXPECT_EQ(water->mUVControllers[0].mSpeedV, -0.5f);
    EXPECT_EQ(water->mUVControllers[1].mSpeedU, 0.125f);
    ASSERT_EQ(water->getTextureAnimatorCount(), 1);
    // The animator drives stage 1 with two frames, and its second frame must resolve to the same
    // texture that find returned for "font".
    const cHcAnimatedMaterial::cTextureAnimator& animator = water->mTextureAnimators[0];
    EXPECT_EQ(animator.mStageIndex, 1u);
    EXPECT_EQ(animator.mFrameRate, 2.0f);
    ASSERT_EQ(animator.getFrameCount(), 2);
    EXPECT_EQ(animator.getFrameTexture(1), mFont);
}

} // namespace
