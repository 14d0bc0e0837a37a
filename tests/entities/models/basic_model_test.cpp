// The basic model entity: loading from its table, the material modifier it
// chooses, the axis-angle matrix, the bounding sphere, picking, the rig.

#include "entities/models/basic_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "entities/lights/lighting_info.h"
#include "tests/entities/models/model_test_support.h"
#include "tests/foundation/file_test_environment.h"
#include "tests/support/threaded_tests.h"

namespace
{

using entitytest::eval;
using entitytest::expectRow;
using entitytest::run;
using modelentitytest::counts;

class BasicModelTest : public modelentitytest::cModelEntityTest
{
protected:
    Entity::cLuaBasicModel* make(const std::string& keys, Entity::cLightingInfo* lighting = nullptr)
    {
        // Each call overwrites g_level.model, so loops destroy the previous entity before making
        // the next one.
        run(mScript, "g_level = g_level or {} g_level.model = { " + keys + " }");
        // The lighting info is passed on as the last create argument, and may be null.
        return Entity::iEntity::create<Entity::cLuaBasicModel>(nullptr, mLevel, Entity::cLuaBasicModel::Type,
                                                               cFxString<char16_t>(u"g_level/model"), mScript,
                                                               nullptr, lighting);
    }
};

ENGINE_TEST_SUITE_STARTS_THREADS(BasicModelTest);
TEST_F(BasicModelTest, WithoutTheTextureGroupOnlyTheGeometryLoadsAlsoAfterAChange)
{
    Entity::cLuaBasicModel* model = make("model = 'box1', loadTextureGroup = false, writeToCppFrequency = 1");
    model->loadAssets(mHeap);
    EXPECT_EQ(geomRefs("box1"), 1);
    // loadTextureGroup = false makes loadAssets fetch only the geometry.
    EXPECT_TRUE(counts().mGroupLoads.empty());
    run(mScript, "g_level.model.model = 'box2'");
    // At frequency 1, the update reads the new model name, loads box2 and releases box1.
    model->update(0.0f, 0.1f);
    EXPECT_EQ(geomRefs("box2"), 1);
    EXPECT_EQ(geomRefs("box1"), 0);
    EXPECT_TRUE(counts().mGroupLoads.empty());

    // With the group: a second full read of the same name loads nothing.
    run(mScript, "g_level.model.loadTextureGroup = true");
    model->update(0.0f, 0.1f);
    // The first update loads box2's group. The second reads the same name again and loads neither
    // geometry nor group, so both counts stay at 1.
    model->update(0.0f, 0.1f);
    EXPECT_EQ(counts().mGroupLoads["box2"], 1);
    EXPECT_EQ(counts().mGeomLoads["box2"], 1);
}

TEST_F(BasicModelTest, ValidationMarksAMissingAlternativeUnavailableAndSkipsIt)
{
    // Only the present model is written to the disc. The missing one has no file.
    cFileTestEnvironment::get().writeDiscFile("models/present.GeoWii", {0});
    Entity::cLuaBasicModel* model =
        make("model = 'box1', loadTextureGroup = false, modelsValidate = true, "
             "models = { gone = '@app:models/missing', here = '@app:models/present' }");
    model->loadAssets(mHeap);
    // The entry whose file is missing is overwritten with the string "unavailable" and is never
    // loaded.
    EXPECT_EQ(eval(mScript, "g_level.model.models.gone"), "unavailable");
    EXPECT_EQ(eval(mScript, "g_level.model.models.here"), "@app:models/present");
    EXPECT_EQ(counts().mGeomLoads["@app:models/missing"], 0);
    EXPECT_EQ(geomRefs("@app:models/present"), 1);
    // The preloader holds only the one model that was found.
    EXPECT_EQ(model->getPreloader().getCount(), 1);
    model->unloadAssets();
    // Unloading gives back every geometry entry the validation loaded.
    EXPECT_EQ(usedGeomEntries(), 0);
}

TEST_F(BasicModelTest, TheFirstModifierKeyThatAppliesWins)
{
    const struct
    {
        const char* keys;
        int mode;
    } cases[] = {
        {"baseAlpha = 0.5, setUVs = { x = 1, y = 2 }", Entity::cLuaBasicModel::kModifierAlpha},
        {"setUVs = { x = 1, y = 2 }, useTexClamp = true", Entity::cLuaBasicModel::kModifierSetUVs},
        {"diffuseColourMod = { r = 1, g = 0, b = 0, a = 1 }", Entity::cLuaBasicModel::kModifierColour},
        {"useTexClamp = true", Entity::cLuaBasicModel::kModifierWrapMode},
        {"texSwap_doSwap = true", Entity::cLuaBasicModel::kModifierSwapTexture},
        {"useTexClamp = false", Entity::cLuaBasicModel::kModifierNone},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.keys);
        // Frequency 1 makes the update do the full read that chooses the mode.
        Entity::cLuaBasicModel* model = make(std::string("writeToCppFrequency = 1, ") + c.keys);
        model->update(0.0f, 0.1f);
        EXPECT_EQ(model->getMaterialModifierMode(), c.mode);
        model->destroy();
    }
}

TEST_F(BasicModelTest, AxisAngleRotationTurnsAboutTheOrientationAsAxis)
{
    Entity::cLuaBasicModel* model = make("useAxisAngleRotation = true, orientation = { x = 0, y = 1, z = 0 }, "
                                         "rotationAngle = math.pi / 2, position = { x = 1, y = 2, z = 3 }");
    model->update(0.0f, 0.1f);
    const cFxMatrix4x4& m = model->getModel().getWorldMatrix();
    // The quarter turn about y takes row 0 from (1, 0, 0, 0) to (0, 0, 1, 0).
    expectRow(m, 0, 0, 0, 1, 0);
    // The translation row is the position (1, 2, 3).
    expectRow(m, 3, 1, 2, 3, 1);
}

TEST_F(BasicModelTest, TheSphereRadiusIsAQuarterOfTheBoxDiagonal)
{
    // A cube two units wide, like the disc's.
    Entity::cLuaBasicModel* model = make("model = 'box1', position = { x = 5, y = 0, z = 0 }");
    model->loadAssets(mHeap);
    cFxVector4 centre;
    float radius = 0.0f;
    model->calcBoundingSphere(centre, radius);
    // box1 is a cube two units wide, so its box diagonal is √(2²·3) = √12 ≈ 3.464, and a quarter
    // of that is about 0.866.
    EXPECT_NEAR(radius, std::sqrt(12.0f) / 4.0f, 1e-6f);
    // The centre is the model's position, not the box's local centre at the origin.
    EXPECT_EQ(centre, cFxVector4(5, 0, 0, 1));
}

TEST_F(BasicModelTest, AnAbsentCanBePickedOnAFullReadMakesItPickable)
{
    Entity::cLuaBasicModel* model = make("canBePicked = false, writeToCppFrequency = 1");
    // canBePicked = false is taken at construction.
    EXPECT_FALSE(model->getIsPickable());
    model->update(0.0f, 0.1f);
    // A full read with the key still false keeps the model unpickable.
    EXPECT_FALSE(model->getIsPickable());
    run(mScript, "g_level.model.canBePicked = nil");
    model->update(0.0f, 0.1f);
    // Once the key is nil, the next full read makes the model pickable again.
    EXPECT_TRUE(model->getIsPickable());
}

TEST_F(BasicModelTest, TheRigFollowsTheRenderPriorityAndTheAmbientSwitch)
{
    // The lighting info sets the HUD render priority to 10.
    run(mScript, "g_level = { lights = { hudRenderPriority = 10 } }");
    auto* lighting = static_cast<Entity::cLightingInfo*>(
        Entity::cLightingInfo::createFromLua(mLevel, mScript, "g_level/lights", nullptr));
    const struct
    {
        const char* keys;
        cHcLightingRigPredetermined* rig;
    } cases[] = {
        {"renderPriority = 9", &lighting->getLightingRig()},
        {"renderPriority = 10", &lighting->getHUDLightingRig()},
        {"renderPriority = 3, lightAmbientOnly = true", &lighting->getAmbientOnlyLightingRig()},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.keys);
        Entity::cLuaBasicModel* model = make(c.keys, lighting);
        EXPECT_EQ(model->chooseLightingRig(), c.rig);
        model->destroy();
    }
    // Without factory data there is no rig.
    EXPECT_EQ(make("renderPriority = 3")->chooseLightingRig(), nullptr);
}

TEST_F(BasicModelTest, ABoneTheModelLacksAnswersWithTheFrameMatrix)
{
    Entity::cLuaBasicModel* model = make("model = 'box1', position = { x = 4, y = 5, z = 6 }");
    model->loadAssets(mHeap);
    // A bone name the geometry lacks gives index -1.
    EXPECT_EQ(model->getBoneIdx("nothing"), -1);
    expectRow(model->getFramefromBoneIdx(-1), 3, 4, 5, 6, 1);
    // Both -1 and the out-of-range index 7 fall back to the model's frame matrix, whose row 3 is
    // its position (4, 5, 6).
    expectRow(model->getFramefromBoneIdx(7), 3, 4, 5, 6, 1);
}

TEST_F(BasicModelTest, BonesOfAnInstancedModelTurnAndKeepTheirPlace)
{
    Entity::cLuaBasicModel* model =
        make("model = 'bones', loadTextureGroup = false, useInstanceGeometry = true, writeToCppFrequency = 1, "
             "bones = { arm = { orientation = { x = 0, y = 0, z = math.pi / 2 } }, tail = {} }");
    model->loadAssets(mHeap);
    ASSERT_TRUE(model->getModel().isInstancedGeometry());
    // The arm bone is found at index 1.
    EXPECT_EQ(model->getBoneIdx("ARM"), 1);
    EXPECT_TRUE(model->hasNamedBone("root"));
    // Frequency 1 makes this update apply the bones table to the instanced copy.
    model->update(0.0f, 0.1f);
    const cFxMatrix4x4& arm = model->getModel().getInstancedBoneMatrix(1);
    // The quarter turn about z takes row 0 from (1, 0, 0, 0) to (0, 1, 0, 0).
    expectRow(arm, 0, 0, 1, 0, 0);
    // The bone's translation row stays at (0, 2, 0, 1).
    expectRow(arm, 3, 0, 2, 0, 1);
    // The shared model's bone is left as it was.
    expectRow(model->getModel().getGeom()->mLocalTransforms[1], 0, 1, 0, 0, 0);
}

} // namespace
