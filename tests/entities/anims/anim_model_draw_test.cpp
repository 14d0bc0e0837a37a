// The animated model drawn as the game draws it: the sample disc's cube
// through the graphics processor stand-in, where its frame puts it, posed in
// object space or in the world.

#include <gtest/gtest.h>

#include <cstdlib>

#include "entities/anims/anim_model.h"
#include "entities/camera/camera.h"
#include "services/debug/debug_menu.h"
#include "tests/entities/golden_fixture.h"
#include "tests/support/threaded_tests.h"

namespace
{

using entitytest::run;

class AnimModelDrawTest : public entitytest::cGoldenTest
{
protected:
    void SetUp() override
    {
        cGoldenTest::SetUp();
        writeDiscFile("models/cube.GeoWii", "disc/Models/cube.GeoWii");
        // 2·atan(0.4): the cube's front face, 5 units away, fills half the
        // width; one unit is 160 pixels there.
        run(mScript, "g_cameras = { cam = { position = { x = 0, y = 0, z = -6 }, fov = 2 * math.atan(0.4), "
                     "nearClip = 0.5, farClip = 100 } }");
        Entity::cCamera::createFromLua(mCameraList, mScript, "g_cameras/cam", nullptr);
    }
};

ENGINE_TEST_SUITE_STARTS_THREADS(AnimModelDrawTest);
TEST_F(AnimModelDrawTest, TheCubeIsDrawnWhereItsFrameIsInEitherSpaceAndNotWhenSwitchedOff)
{
    for (const char* objectSpace : {"true", "false"})
    {
        SCOPED_TRACE(objectSpace);
        run(mScript, std::string("g_level = { cube = { model = '@app:models/cube', loadTextureGroup = false, "
                                 "position = { x = 1, y = 0, z = 0 }, useObjectSpaceTransforms = ") +
                         objectSpace + " } }");
        auto* cube = Entity::iEntity::create<Entity::cLuaAnimModel>(
            nullptr, mLevel, Entity::cLuaAnimModel::Type, cFxString<char16_t>(u"g_level/cube"), mScript);
        cube->loadAssets(*Mem::luaBasicModel);
        ASSERT_NE(cube->getGeom(), nullptr);
        cube->update(0.0f, 0.1f);

        const gxtest::sImage image = drawFrame();
        // The front face's vertex colour over columns 320 to 639.
        for (uint32_t x : {330u, 480u, 630u})
            gxtest::expectColor(image, x, 224, 230, 80, 60, 2);
        EXPECT_GT(std::abs(int(image.at(240, 224)[0]) - 230), 50);

        *Debug::getIsCompAnimRenderEnabled() = false;
        const gxtest::sImage hidden = drawFrame();
        *Debug::getIsCompAnimRenderEnabled() = true;
        EXPECT_GT(std::abs(int(hidden.at(480, 224)[0]) - 230), 50);
        cube->unloadAssets();
        cube->destroy();
    }
}

} // namespace
