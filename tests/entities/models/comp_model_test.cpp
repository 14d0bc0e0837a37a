// The model component and the resources: sharing through the registries by
// lower-case name, changing assets, instancing; the resource entities and
// the preloader.

#include "entities/models/comp_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "entities/models/basic_model.h"
#include "entities/models/resources.h"
#include "foundation/debug/debug_stream.h"
#include "render/materials/explicit_state_material.h"
#include "render/textures/texture.h"
#include "services/refcount/tex_replacer.h"
#include "tests/entities/models/model_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{

using entitytest::expectRow;
using entitytest::kHalfPi;
using entitytest::run;
using modelentitytest::counts;

// A point at the origin (w = 1), used as both position and rotation.
const cFxVector4 kOrigin(0.0f, 0.0f, 0.0f, 1.0f);
// A unit scale.
const cFxVector4 kUnit(1.0f, 1.0f, 1.0f, 1.0f);

class CompModelTest : public modelentitytest::cModelEntityTest
{
};

ENGINE_TEST_SUITE_STARTS_THREADS(CompModelTest);
TEST_F(CompModelTest, NamesDifferingInCaseShareOneEntryAndSwappingBetweenThemUnloadsNothing)
{
    // Both components use the same geometry under names that differ only in letter case.
    Entity::cCompModel upper("Tree", "", kOrigin, kOrigin, kUnit);
    Entity::cCompModel lower("tree", "", kOrigin, kOrigin, kUnit);
    upper.forceSetGeom(mHeap);
    lower.forceSetGeom(mHeap);
    // The registry keys on the lower-case name, so both components get one geometry and one entry
    // holding two references.
    EXPECT_EQ(upper.getGeom(), lower.getGeom());
    EXPECT_EQ(geomRefs("tree"), 2);
    EXPECT_EQ(usedGeomEntries(), 1);
    EXPECT_STREQ(upper.getGeomName().getCStr(), "Tree") << "each keeps its own letter case";

    cHcGeometry* shared = upper.getGeom();
    // Switching to a name that maps to the same entry keeps the same pointer and reference count.
    // The disc load count stays at 1, so nothing was unloaded and loaded again.
    upper.setGeom("tree", "", mHeap);
    EXPECT_EQ(upper.getGeom(), shared);
    EXPECT_EQ(geomRefs("tree"), 2);
    EXPECT_EQ(counts().mGeomLoads["tree"], 1);
    upper.unloadGeom();
    lower.unloadGeom();
    EXPECT_EQ(usedGeomEntries(), 0);
}

TEST_F(CompModelTest, AnEmptyGroupNameReleasesTheGroupAndKeepsTheGeometry)
{
    Entity::cCompModel model("Box1", "Box1", kOrigin, kOrigin, kUnit);
    model.forceSetGeom(mHeap);
    // The group name "Box1" is counted under the lower-case key "box1".
    EXPECT_EQ(groupRefs("box1"), 1);
    cHcGeometry* geometry = model.getGeom();
    // An empty group name releases the group once, but the geometry keeps its pointer.
    model.setGeom("Box1", "", mHeap);
    EXPECT_EQ(groupRefs("box1"), 0);
    EXPECT_EQ(counts().mGroupUnloads["box1"], 1);
    EXPECT_EQ(model.getGeom(), geometry);
    EXPECT_EQ(model.getTexGroup(), nullptr);
}

TEST_F(CompModelTest, TheWorldMatrixRotatesThenScalesRowsThenMoves)
{
    // Position (1, 2, 3), a quarter turn about z, and a scale of 2 along x only.
    Entity::cCompModel model("box1", "", cFxVector4(1, 2, 3, 1), cFxVector4(0, 0, kHalfPi, 0),
                             cFxVector4(2, 1, 1, 1));
    // The quarter turn about z takes row 0 to (0, 1, 0), and the x scale of 2 makes it (0, 2, 0,
    // 0).
    expectRow(model.getWorldMatrix(), 0, 0, 2, 0, 0);
    // Row 1 becomes (-1, 0, 0, 0) and is left unscaled, because the y scale is 1.
    expectRow(model.getWorldMatrix(), 1, -1, 0, 0, 0);
    expectRow(model.getWorldMatrix(), 3, 1, 2, 3, 1);
}

TEST_F(CompModelTest, InstancingNeedsAGeometryAndFollowsAChangeOfModel)
{
    Entity::cCompModel model("box1", "", kOrigin, kOrigin, kUnit);
    // With no geometry loaded there is nothing to copy, so instancing fails.
    EXPECT_FALSE(model.createInstancedGeometry());
    EXPECT_FALSE(model.isInstancedGeometry());

    model.forceSetGeom(mHeap);
    ASSERT_TRUE(model.createInstancedGeometry());
    // The instanced geometry is a separate copy, and the copy is what gets drawn.
    EXPECT_NE(model.getInstancedGeom(), model.getGeom());
    EXPECT_EQ(model.getDrawnGeom(), model.getInstancedGeom());
    // Changing the model keeps instancing on, rebuilds the copy from box2 and releases box1.
    model.setGeom("box2", "", mHeap);
    ASSERT_TRUE(model.isInstancedGeometry());
    EXPECT_EQ(model.getInstancedGeom()->mRootMaxExtents.x, 2.0f) << "a copy of the new model";
    EXPECT_EQ(geomRefs("box1"), 0);
    model.unloadGeom();
    // Unloading the geometry also drops the instanced copy.
    EXPECT_FALSE(model.isInstancedGeometry());
}

TEST_F(CompModelTest, AResourceAndAModelShareAnAssetAndTheModelKeepsItsReference)
{
    // The resource names "Box1" and the model names "box1", so both map to one registry entry.
    run(mScript, "g_level = { res = { model = 'Box1' }, thing = { model = 'box1' } }");
    auto* resource = Entity::iEntity::create<Entity::cModelResource>(nullptr, mLevel, Entity::cModelResource::Type,
                                                                    cFxString<char16_t>(u"g_level/res"), mScript);
    auto* model = Entity::iEntity::create<Entity::cLuaBasicModel>(nullptr, mLevel, Entity::cLuaBasicModel::Type,
                                                                  cFxString<char16_t>(u"g_level/thing"), mScript);
    resource->loadAssets(mHeap);
    model->loadAssets(mHeap);
    EXPECT_EQ(resource->getGeom(), model->getGeom());
    EXPECT_EQ(geomRefs("box1"), 2);
    resource->unloadAssets();
    // Unloading the resource gives back only its own reference. The model's geometry stays loaded.
    EXPECT_EQ(geomRefs("box1"), 1);
    EXPECT_NE(model->getGeom(), nullptr);

    // A changed name counts at the next load, which gives the old one back.
    run(mScript, "g_level.res.model = 'box2'");
    resource->loadAssets(mHeap);
    // The update reads the new name but loads nothing, so box2 still has no references.
    resource->update(0.0f, 0.1f);
    EXPECT_EQ(geomRefs("box2"), 0);
    resource->loadAssets(mHeap);
    EXPECT_EQ(geomRefs("box2"), 1);
    // The one reference left on box1 is the model's.
    EXPECT_EQ(geomRefs("box1"), 1);
}

TEST_F(CompModelTest, APreloaderHoldsEveryLoadAndIgnoresASixteenthItem)
{
    Entity::cCompAssetPreloader preloader;
    preloader.init(&mHeap);
    preloader.load(Entity::cCompAssetPreloader::kGeometry, "Box1");
    // Loads that differ only in case each take a reference, but they cause a single disc load.
    preloader.load(Entity::cCompAssetPreloader::kGeometry, "box1");
    EXPECT_EQ(geomRefs("box1"), 2);
    preloader.unload();
    // Unloading the preloader gives back every reference it holds.
    EXPECT_EQ(geomRefs("box1"), 0);
    EXPECT_EQ(counts().mGeomLoads["box1"], 1);

    // Fills the preloader to capacity with texture groups group0, group1 and so on.
    for (int i = 0; i < Entity::cCompAssetPreloader::kMaxItems; ++i)
        preloader.load(Entity::cCompAssetPreloader::kTextureGroup, cFxString<char>::format("group%d", i));
    // Enables and selects debug stream 0, so that the preloader's warning reaches stderr while
    // gtest captures it.
    cDebugStream::setStreamEnabled(0, true);
    cDebugStream::stream = 0;
    ::testing::internal::CaptureStderr();
    // This load is one past the capacity.
    preloader.load(Entity::cCompAssetPreloader::kGeometry, "box1");
    const std::string message = ::testing::internal::GetCapturedStderr();
    cDebugStream::setStreamEnabled(0, false);
    // The extra item is neither stored nor loaded, and the warning names it.
    EXPECT_EQ(preloader.getCount(), Entity::cCompAssetPreloader::kMaxItems);
    EXPECT_EQ(geomRefs("box1"), 0) << "not loaded";
    EXPECT_NE(message.find("\"box1\" is not preloaded"), std::string::npos) << message;
    preloader.unload();
    // Unloading also releases the texture groups.
    EXPECT_EQ(groupRefs("group0"), 0);
}

TEST_F(CompModelTest, APreloaderSkipsAModelThatDoesNotLoad)
{
    // Marks "gone" as missing, so loading its geometry fails.
    counts().mMissing["gone"] = true;
    Entity::cCompAssetPreloader preloader;
    preloader.init(&mHeap);
    preloader.load(Entity::cCompAssetPreloader::kGeometry, "gone");
    // A failed load is not stored in the preloader.
    EXPECT_EQ(preloader.getCount(), 0);
    EXPECT_EQ(usedGeomEntries(), 0) << "the failed name's entry is given back";
}

TEST_F(CompModelTest, ATextureReplacerOverAComponentTakesTheLastMatchingMaterial)
{
    // The textures outlive the model's materials.
    cHcTexture first;
    // Both of these names contain "crate". The third texture has no name.
    first.setName(cFxName<char>("crate_a"));
    cHcTexture second;
    second.setName(cFxName<char>("crate_b"));
    cHcTexture other;
    Entity::cCompModel model("box1", "", kOrigin, kOrigin, kUnit);
    model.forceSetGeom(mHeap);
    cHcGeometry& geometry = *model.getGeom();
    geometry.setMaterialCount(3);
    // Materials 0 and 2 match "crate", and material 1 holds the unnamed texture.
    cHcTexture* textures[] = {&first, &other, &second};
    for (int i = 0; i < 3; ++i)
    {
        auto* material = new cHcExplicitStateMaterial();
        material->setTextureByNameCount(1);
        material->mTextures[0] = textures[i];
        geometry.setMaterial(i, *material);
    }
    Graphics::cTexReplacer replacer(model, "crate");
    // When several materials match, the last one, material 2, is chosen.
    EXPECT_EQ(replacer.getMaterial(), geometry.getMaterial(2));
    replacer.replaceWith(other);
    // replaceWith changes only the chosen material's texture. Material 0 still holds its own.
    EXPECT_EQ(geometry.getMaterial(2)->mTextures[0], &other);
    EXPECT_EQ(geometry.getMaterial(0)->mTextures[0], &first);

    Graphics::cTexReplacer none(model, "barrel");
    // With no matching texture, the replacer has no material.
    EXPECT_EQ(none.getMaterial(), nullptr);
}

} // namespace
