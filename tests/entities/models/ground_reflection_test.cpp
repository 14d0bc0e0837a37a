// The ground reflection model: the level's reflection texture put into the
// matching slots of its (shared) materials, and the projective texture
// matrix of slot 33 checked through the graphics stand-in's texture
// coordinate generation.

#include "entities/models/ground_reflection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "entities/level_context.h"
#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/gx/gx_internal.h"
#include "render/draw/draw_interface.h"
#include "render/materials/base_material.h"
#include "scene/geometry/geometry.h"
#include "tests/entities/models/disc_model_fixture.h"
#include "tests/support/threaded_tests.h"
#include "tests/entities/screen/screen_test_support.h"

namespace
{

using Entity::cLuaGroundReflection;
using entitytest::run;

// A level whose reflection target has a texture, unlike the game's.
class cMirrorLevel : public Entity::iLevelContext
{
public:
    // A level that returns the given texture as its sea reflection texture and has no lighting
    // manager.
    explicit cMirrorLevel(cHcTexture* texture) : mTexture(texture) {}
    void SetLightingMngrEnt(Entity::cLightingInfo*) override {}
    Entity::cLightingInfo* getLightingMngrEnt() const override { return nullptr; }
    cHcTexture* getSeaReflectionTexture() const override { return mTexture; }

private:
    cHcTexture* mTexture;
};

class GroundReflectionTest : public discmodeltest::cDiscModelTest
{
protected:
    // reflectionTexture is spliced in as Lua source, so callers pass a quoted name or nil.
    cLuaGroundReflection& make(const char* name, const char* reflectionTexture, Entity::iLevelContext* level)
    {
        run(mScript, std::string("g_level = g_level or {} g_level.") + name +
                         " = { model = '@app:models/floorPatch', loadTextureGroup = false, "
                         "scale = { x = 1, y = 1, z = 1 }, reflectionTexture = " + reflectionTexture + " }");
        // The level context may be null. The entity is loaded with the basic-model heap straight
        // away.
        auto* entity = Entity::iEntity::create<cLuaGroundReflection>(
            nullptr, *mLevel, cLuaGroundReflection::Type, cFxString<char16_t>(cFxString<char>("g_level/") + name),
            mScript, level);
        entity->loadAssets(*Mem::luaBasicModel);
        return *entity;
    }
    // Returns the first texture of material 0 of the loaded geometry, or nullptr if nothing is
    // loaded.
    static cHcTexture* slotTexture(const cLuaGroundReflection& entity)
    {
        cHcGeometry* geometry = entity.getModel().getGeom();
        return geometry != nullptr ? geometry->getMaterial(0)->getTexture(0) : nullptr;
    }

    // The patch's own picture, and the level's reflection.
    screentest::cTestTexture mPicture{"reflection", 8, 8};
    screentest::cTestTexture mMirror{"seaMirror", 8, 8};
};

ENGINE_TEST_SUITE_STARTS_THREADS(GroundReflectionTest);
TEST_F(GroundReflectionTest, TwoEntitiesSharingAModelBothShowTheReflection)
{
    // The first patch has a level with a mirror texture, so its matching slot is replaced.
    cMirrorLevel level(&mMirror.get());
    cLuaGroundReflection& first = make("first", "'reflection'", &level);
    EXPECT_EQ(slotTexture(first), &mMirror.get());
    // The second finds the slot already replaced: it sees the same material.
    cLuaGroundReflection& second = make("second", "'reflection'", nullptr);
    // Both patches name the same model, so the registry hands them one geometry, with one set of
    // materials.
    EXPECT_EQ(second.getModel().getGeom(), first.getModel().getGeom());
    EXPECT_EQ(slotTexture(second), &mMirror.get());
}

TEST_F(GroundReflectionTest, OnlyAnExactNameIsReplaced)
{
    cMirrorLevel level(&mMirror.get());
    // A different letter case, a shorter name and nil each fail to match "reflection".
    for (const char* name : {"'Reflection'", "'reflect'", "nil"})
    {
        SCOPED_TRACE(name);
        cLuaGroundReflection& patch = make("patch", name, &level);
        EXPECT_EQ(slotTexture(patch), &mPicture.get());
        // Destroys the patch so the next case can reuse the name "patch".
        clearLevel();
    }
}

TEST_F(GroundReflectionTest, WithoutAReflectionTextureTheSlotsKeepTheirOwn)
{
    // A level without a reflection texture behaves like having no level at all.
    cMirrorLevel none(nullptr);
    EXPECT_EQ(slotTexture(make("patch", "'reflection'", &none)), &mPicture.get());
    EXPECT_EQ(slotTexture(make("other", "'reflection'", nullptr)), &mPicture.get());
}

TEST_F(GroundReflectionTest, RenderReflectedDrawsNothing)
{
    cLuaGroundReflection& patch = make("patch", "'reflection'", nullptr);
    cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
    // Both the draw interface and the GX host record, so any draw call or GX command would show
    // up.
    draw.startRecording();
    GXHostSetRecording(true);
    patch.renderReflected();
    EXPECT_TRUE(draw.getRecords().empty());
    EXPECT_EQ(GXHostRecordCount(), 0u);
    GXHostSetRecording(false);
    draw.stopRecording();
}

// A camera at (1, 3, -8) turned 0.3 about y and tilted 0.2 down, looking at
// world points through the perspective the view port sets.
TEST_F(GroundReflectionTest, SlotThirtyThreeMapsClipCoordinatesToTheMirroredScreen)
{
    // Clears the GX state so that slot 33 holds only what render writes.
    GXHostReset();
    cFxMatrix4x4 camera;
    camera.setIdentity();
    camera.rotateY(0.3f);
    camera.rotateX(0.2f);
    // The camera matrix is rotated, then placed at (1, 3, -8).
    camera.setTranslation(cFxVector4(1.0f, 3.0f, -8.0f, 1.0f));
    cFxMatrix4x4 worldToView;
    const float* c = camera.m;
    float* w = worldToView.m;
    // For a rigid camera, the inverse rotation is the transpose of its 3×3 part.
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            w[r * 4 + k] = c[k * 4 + r];
    w[3] = w[7] = w[11] = 0.0f;
    // The view translation is minus the camera position dotted with each camera axis row, which is
    // -Rᵀt.
    for (int k = 0; k < 3; ++k)
        w[12 + k] = -(c[12] * c[k * 4] + c[13] * c[k * 4 + 1] + c[14] * c[k * 4 + 2]);
    w[15] = 1.0f;
    Mtx44 projection;
    // A 50° vertical field of view at a 640/448 aspect ratio, with near and far planes at 0.5 and
    // 100.
    C_MTXPerspective(projection, 50.0f, 640.0f / 448.0f, 0.5f, 100.0f);
    cFxMatrix4x4 viewToProjected;
    std::memcpy(viewToProjected.m, projection, sizeof projection);
    cFxMatrix4x4 identity;
    identity.setIdentity();
    cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
    // The identity is passed as the third matrix, and the perspective mode tells the code a
    // projective matrix is set.
    draw.mWii.setWorldToTargetMatrices(worldToView, viewToProjected, identity, HC_WII_PERSPECTIVE);

    // Loaded by render (a patch without a model draws nothing else).
    run(mScript, "g_level = { empty = { reflectionTexture = 'reflection' } }");
    auto* patch = Entity::iEntity::create<cLuaGroundReflection>(nullptr, *mLevel, cLuaGroundReflection::Type,
                                                                cFxString<char16_t>(u"g_level/empty"), mScript);
    patch->render();
    Mtx expected;
    cLuaGroundReflection::buildReflectionTextureMatrix(draw, expected);
    // render stores in position-matrix slot 33 exactly what buildReflectionTextureMatrix builds,
    // compared byte for byte.
    EXPECT_EQ(std::memcmp(gx::gState.xf.posMtx[33], expected, sizeof expected), 0);

    GXSetNumTexGens(1);
    // One texture coordinate is generated from the vertex position through the 3×4 matrix at
    // kTextureMatrixSlot.
    GXSetTexCoordGen2(GX_TEXCOORD0, GX_TG_MTX3x4, GX_TG_POS, cLuaGroundReflection::kTextureMatrixSlot, GX_FALSE,
                      GX_PTIDENTITY);
    const float points[][3] = {{0, 0, 0}, {2, -1, 3}, {-4, 0.5f, 10}, {1, 3, 20}, {5, -1, -2}};
    for (const auto& point : points)
    {
        SCOPED_TRACE(testing::Message() << point[0] << " " << point[1] << " " << point[2]);
        gx::sVertexIn in;
        std::memcpy(in.pos, point, sizeof in.pos);
        gx::sVertexOut out;
        gx::transformVertex(gx::gState, in, out);
        const float x = out.clip[0];
        const float y = out.clip[1];
        const float cw = out.clip[3];
        // Every test point is in front of the camera, so dividing by w is valid.
        ASSERT_GT(cw, 0.0f);
        const float q = out.tex[0][2];
        // Dividing by q gives the projective coordinate. s is mirrored: a clip x/w of 0.2 gives s
        // = 0.5 - 0.1 = 0.4.
        EXPECT_NEAR(out.tex[0][0] / q, 0.5f - 0.5f * x / cw, 1e-5f);
        // t is not mirrored: a clip y/w of 0.2 gives t = 0.6.
        EXPECT_NEAR(out.tex[0][1] / q, 0.5f + 0.5f * y / cw, 1e-5f);
    }
}

} // namespace
