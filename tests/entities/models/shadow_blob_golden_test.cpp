// Shadow blobs on a lit floor through the graphics processor stand-in: a
// fixed camera looks down on the disc's floor slab (raised so that the
// blobs' rays find it), lit by a lighting entity, with the disc's blob laid
// under three casters; one caster is drawn (a fence post), two are
// invisible (boxes without geometry), so that their blobs show whole.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "entities/factory.h"
#include "entities/level_context.h"
#include "entities/models/basic_model_coll.h"
#include "entities/models/shadow_blob_renderer.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_interface.h"
#include "render/viewports/view_port.h"
#include "tests/entities/models/disc_model_fixture.h"
#include "tests/platform/gx/gx_test_support.h"
#include "tests/render/draw_fixture.h"
#include "tests/support/threaded_tests.h"

namespace
{

using entitytest::run;

constexpr float kFov = 1.0f;
const cFxVector4 kEye(1.0f, 7.0f, -5.0f, 1.0f);
const cFxVector4 kTarget(1.0f, 0.5f, 1.5f, 1.0f);

cFxVector4 normalised(cFxVector4 v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return cFxVector4(v.x / length, v.y / length, v.z / length, 0.0f);
}

// A level of the one list, for the collections' shared draw contexts.
class cShadowBlobListLevel : public Entity::iLevelContext
{
public:
    explicit cShadowBlobListLevel(Entity::iEntityOwner& list) : mList(list) {}
    void SetLightingMngrEnt(Entity::cLightingInfo*) override {}
    Entity::cLightingInfo* getLightingMngrEnt() const override { return nullptr; }
    int getNumOfEntityLists() const override { return 1; }
    Entity::iEntityOwner* getEntityOwner(int i) const override { return i == 0 ? &mList : nullptr; }

private:
    Entity::iEntityOwner& mList;
};

class ShadowBlobGoldenTest : public discmodeltest::cDiscModelTest
{
protected:
    void SetUp() override
    {
        RefCount::init();
        cDiscModelTest::SetUp();
        cFileTestEnvironment& files = cFileTestEnvironment::get();
        for (const char* group : {"floor", "blob", "fencePost"})
            files.writeDiscFile(std::string("models/") + group + ".TgWii",
                                discmodeltest::readSource(std::string("disc/Models/") + group + ".TgWii"));
        startTestDisplay();
        draw = &cHcDrawInterface::mSingleInstance;
        draw->init();
        mSavedView = gHcMainViewPort;
        gHcMainViewPort = &mView;
        // Looking from the eye at the target: rows right, up, forward, eye.
        mForward = normalised(kTarget - kEye);
        mRight = normalised(cFxVector4(0, 1, 0, 0).cross3NoSetW(mForward));
        mUp = mForward.cross3NoSetW(mRight);
        const cFxVector4 rows[4] = {mRight, mUp, mForward, kEye};
        for (int r = 0; r < 4; ++r)
        {
            mView.mCameraMatrix.m[4 * r] = rows[r].x;
            mView.mCameraMatrix.m[4 * r + 1] = rows[r].y;
            mView.mCameraMatrix.m[4 * r + 2] = rows[r].z;
            mView.mCameraMatrix.m[4 * r + 3] = r == 3 ? 1.0f : 0.0f;
        }
        mView.mFieldOfView = kFov;
        mView.mNearClip = 0.5f;
        mView.mFarClip = 100.0f;
    }
    void TearDown() override
    {
        cDiscModelTest::TearDown();
        Entity::cLuaBasicModelColl::deinitContexts();
        gHcMainViewPort = mSavedView;
        draw->shutdown();
        stopTestDisplay();
        RefCount::deinit();
    }

    // The pixel a world point falls on: the view port's horizontal scale
    // (half the width over tan(fov / 2)) in both directions, its pixels
    // being square at a target aspect of 1.
    void project(const cFxVector4& p, int& x, int& y) const
    {
        const cFxVector4 d = p - kEye;
        const float vx = d.dot3(mRight);
        const float vy = d.dot3(mUp);
        const float vz = d.dot3(mForward);
        const float scale = 320.0f / std::tan(kFov * 0.5f);
        x = static_cast<int>(std::floor(320.0f + scale * vx / vz));
        y = static_cast<int>(std::floor(224.0f - scale * vy / vz));
    }

    // One update of every entity (the lighting entity builds its rigs),
    // then the frame drawn twice.
    gxtest::sImage drawFrame()
    {
        Entity::cIterator updates(*mLevel);
        while (updates.next())
            (*updates)->update(0.0f, 1.0f / 60.0f);
        draw->mClearColour = cHcColour(0.1f, 0.1f, 0.2f, 1);
        for (int frame = 0; frame < 2; ++frame)
        {
            draw->beginScene();
            cHcDisplayManager::mSingleInstance.beginPass();
            draw->setSingleStageDefaultShader();
            mView.apply(*draw, true);
            Entity::cIterator it(*mLevel);
            while (it.next())
                (*it)->render();
            draw->endScene();
            if (frame == 0)
                draw->submitScene();
        }
        return gxtest::capture(640, 448);
    }

    cHcDrawInterface* draw = nullptr;
    cHcViewPort mView{640, 448, 0, 0, cHcRenderableSurfaceHandle::getBackBuffer(), 1.0f};
    cHcViewPort* mSavedView = nullptr;
    cFxVector4 mRight;
    cFxVector4 mUp;
    cFxVector4 mForward;
};

ENGINE_TEST_SUITE_STARTS_THREADS(ShadowBlobGoldenTest);
TEST_F(ShadowBlobGoldenTest, BlobsDarkenTheLitFloorUnderTheirCasters)
{
    // The slab's top at y = 0.5; one checker tile covers x and z from 0 to 2.
    run(mScript, R"(
g_level = {
    data = { creationOrder = { { name = 'lights' }, { name = 'floor' }, { name = 'ghost' }, { name = 'ghost2' },
                               { name = 'post' }, { name = 'blobs' } } },
    lights = {
        cppType = 'lightingInfo', maxLights = 2,
        lights = {
            { enabled = true, type = 'lightAmbient', colour = { r = 0.4, g = 0.4, b = 0.4, a = 1 } },
            { enabled = true, type = 'lightDirectional', direction = { x = 0, y = -1, z = 0 },
              diffuse = { r = 0.6, g = 0.6, b = 0.6, a = 1 } },
        },
    },
    floor = { cppType = 'basicModel', model = '@app:models/floor', position = { x = 0, y = 1.5, z = 0 },
              scale = { x = 1, y = 1, z = 1 } },
    ghost = { cppType = 'basicModel', model = 'box0.1', type = 'caster', position = { x = 1, y = 1, z = 1 },
              scale = { x = 1, y = 1, z = 1 } },
    ghost2 = { cppType = 'basicModel', model = 'box0.1', type = 'caster', position = { x = -1.2, y = 1, z = 2.5 },
               scale = { x = 1.6, y = 1, z = 1 }, orientation = { x = 0, y = 0.6, z = 0 } },
    post = { cppType = 'basicModel', model = '@app:models/fencePost', type = 'post', position = { x = 3, y = 1.5, z = 2 },
             scale = { x = 1, y = 1, z = 1 } },
    blobs = { cppType = 'shadowBlobRenderer', model = '@app:models/blob', shadowCasterType = 'caster',
              castOntoEntity = 'floor', shadowCasterModel = 'box0.1', heightAboveGround = 0.02,
              xScaleModifier = 5, zScaleModifier = 5 },
    postBlobs = { cppType = 'shadowBlobRenderer', model = '@app:models/blob', shadowCasterType = 'post',
                  castOntoEntity = 'floor', shadowCasterModel = '@app:models/fencePost', heightAboveGround = 0.02,
                  xScaleModifier = 2.5, zScaleModifier = 2.5 },
}
table.insert(g_level.data.creationOrder, { name = 'postBlobs' })
)");
    Entity::sFactoryData data;
    Entity::luaFactory_createAllEntitiesInTable(*mLevel, mScript, "g_level", &data);
    loadAll();
    // As the level does once everything has loaded: the renderers' instances
    // get their draw contexts.
    const cShadowBlobListLevel level(*mLevel);
    Entity::cLuaBasicModelColl::initContexts(level);
    auto* blobs = dynamic_cast<Entity::cShadowBlobRenderer*>(mLevel->contains("blobs"));
    ASSERT_NE(blobs, nullptr);
    ASSERT_EQ(blobs->getNumInstances(), 3);
    // Radius 5 · 0.1 = 0.5 about (1, 0.52, 1).
    entitytest::expectRow(blobs->getInstanceMatrix(1), 3, 1.0f, 0.52f, 1.0f, 1.0f);

    const gxtest::sImage image = drawFrame();
    // By hand: the blob's middle takes 170/255 of black over the floor, so
    // it keeps a third of the lit checker colour beside it (the light is the
    // same over the whole slab: one normal, a directional light).
    int bx = 0;
    int by = 0;
    int fx = 0;
    int fy = 0;
    project(cFxVector4(1.0f, 0.52f, 1.0f, 1.0f), bx, by);
    project(cFxVector4(1.75f, 0.5f, 1.0f, 1.0f), fx, fy);
    const uint8_t* blob = image.at(static_cast<uint32_t>(bx), static_cast<uint32_t>(by));
    const uint8_t* floor = image.at(static_cast<uint32_t>(fx), static_cast<uint32_t>(fy));
    for (int c = 0; c < 3; ++c)
    {
        SCOPED_TRACE(c);
        EXPECT_GT(floor[c], 60);
        EXPECT_NEAR(blob[c], floor[c] * 85.0 / 255.0, 4.0);
    }
    gxtest::expectGolden(image, "shadow_blobs");
}

} // namespace
