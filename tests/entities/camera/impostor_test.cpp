// The camera impostor: its background names and group, its camera and
// "onRender", the debug switch, and what it writes into g_camera.

#include "entities/camera/impostor.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "entities/factory.h"
#include "render/textures/texture.h"
#include "services/debug/debug_menu.h"
#include "services/graphics/graphics_2d.h"
#include "tests/entities/golden_fixture.h"
#include "tests/render/textures/texture_group_files.h"
#include "tests/support/threaded_tests.h"

namespace
{

using entitytest::eval;
using entitytest::run;

class ImpostorTest : public entitytest::cGoldenTest
{
protected:
    // Writes a texture group with the entries bg_0, bg_1 and bg00 to textures/bg.TgWii on the test
    // disc, so sky's '@app:textures/bg' resolves to it. It also turns the static render switch on.
    void SetUp() override
    {
        cGoldenTest::SetUp();
        ASSERT_TRUE(mHeap.init("Impostor", 1 << 20));
        texture_files::sTexture first, second, other;
        first.mName = "bg_0";
        second.mName = "bg_1";
        other.mName = "bg00";
        const std::vector<unsigned char> xml = texture_files::groupXml({first, second, other});
        cFileTestEnvironment::get().writeDiscFile("textures/bg.TgWii", xml);
        Entity::cImpostor::mDebug_isRendering = true;
    }
    void TearDown() override
    {
        // mDebug_isRendering is static, so a test that turns it off would leak into later tests
        // without this reset.
        Entity::cImpostor::mDebug_isRendering = true;
        cGoldenTest::TearDown();
        mHeap.shutdown();
    }

    // Builds g_level.sky as a cameraImpostor with field of view 1 and the bg group. The keys are
    // pasted into the Lua source, so they must be comma-separated fields; an empty string leaves a
    // trailing comma, which Lua accepts.
    Entity::cImpostor* sky(const std::string& keys)
    {
        run(mScript, "g_level = g_level or {} g_level.sky = { cppType = 'cameraImpostor', fieldOfView = 1, "
                     "backgroundTextureGroup = '@app:textures/bg', " +
                         keys + " }");
        return static_cast<Entity::cImpostor*>(
            Entity::cImpostor::createFromLua(mLevel, mScript, "g_level/sky", nullptr));
    }
    // One render in a frame: the camera computations it made and the
    // draw interface's records.
    uint32_t render(Entity::iEntity& entity, std::vector<sHcDrawRecord>* records = nullptr)
    {
        draw->beginScene();
        // The view port's update count rises on each camera apply, so its difference across
        // entity.render is how many times that render applied the camera.
        const uint32_t before = mView.getUpdateCount();
        draw->startRecording();
        entity.render();
        if (records != nullptr)
            *records = draw->getRecords();
        draw->stopRecording();
        const uint32_t applies = mView.getUpdateCount() - before;
        draw->endScene();
        return applies;
    }
    static int count(const std::vector<sHcDrawRecord>& records, eHcDrawCall call)
    {
        int n = 0;
        for (const sHcDrawRecord& record : records)
            n += record.mCall == call ? 1 : 0;
        return n;
    }

    cFxMemoryHeapPassThru mHeap;
};

ENGINE_TEST_SUITE_STARTS_THREADS(ImpostorTest);
TEST_F(ImpostorTest, AFirstNameEndingInUnderscoreZeroAlsoFindsItsPartner)
{
    const struct
    {
        const char* first;
        const char* second;
    } cases[] = {{"bg_0", "bg_1"}, {"bg00", ""}};
    // bg_0 ends in "_0", so its partner bg_1 fills slot 1. bg00 does not, so slot 1 keeps an empty
    // name and a null texture.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.first);
        Entity::cImpostor* impostor = sky(std::string("backgroundTexture = '") + c.first + "'");
        impostor->loadAssets(mHeap);
        ASSERT_NE(impostor->getBackgroundTextureGroup(), nullptr);
        EXPECT_STREQ(impostor->getBackgroundTextureName(1).getCStr(), c.second);
        EXPECT_EQ(impostor->getBackgroundTexture(0), cHcTexture::find(cFxName<char>(c.first)));
        EXPECT_NE(impostor->getBackgroundTexture(0), nullptr);
        EXPECT_EQ(impostor->getBackgroundTexture(1) != nullptr, c.second[0] != '\0');
        // Unloading empties slot 0 and removes the group the impostor loaded, so bg_0 can no
        // longer be found.
        impostor->unloadAssets();
        EXPECT_EQ(impostor->getBackgroundTexture(0), nullptr);
        EXPECT_EQ(cHcTexture::find(cFxName<char>("bg_0")), nullptr);
        impostor->destroy();
    }
}

TEST_F(ImpostorTest, OnRenderDecidesWhetherTheCameraIsApplied)
{
    const struct
    {
        const char* onRender;
        uint32_t applies;
    } cases[] = {
        {"", 1},
        {"function g_level.sky:onRender(g) g_gotten = type(g) return false end", 0},
        {"function g_level.sky:onRender(g) return true end", 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.onRender);
        // Each case builds a fresh impostor, and onRender is defined after creation on the same
        // g_level.sky table.
        Entity::cImpostor* impostor = sky("");
        run(mScript, c.onRender);
        // Each case renders twice, so later renders must follow onRender too, not only the first.
        // Without onRender, or when it returns true, each render applies the camera once;
        // returning false skips the apply.
        EXPECT_EQ(render(*impostor), c.applies);
        EXPECT_EQ(render(*impostor), c.applies);
        impostor->destroy();
    }
    // The argument handed to onRender reaches Lua as userdata.
    EXPECT_EQ(eval(mScript, "g_gotten"), "userdata");
}

TEST_F(ImpostorTest, TheBackgroundQuadIsClampedAndTheSwitchHidesIt)
{
    Entity::cImpostor* impostor = sky("backgroundTexture = 'bg_0', colour = { r = 1, g = 1, b = 1, a = 1 }");
    impostor->loadAssets(mHeap);
    std::vector<sHcDrawRecord> records;
    render(*impostor, &records);
    ASSERT_EQ(count(records, eHcDrawCall::drawSprite), 1);
    // Clamp on every stage before the quad, wrap on every stage after it.
    int sprite = 0;
    // Finds the index of the one drawSprite record; the assert above guarantees the loop stops
    // inside records.
    while (records[sprite].mCall != eHcDrawCall::drawSprite)
        ++sprite;
    int clampsBefore = 0, wrapsAfter = 0;
    for (int i = 0; i < int(records.size()); ++i)
    {
        if (records[i].mCall != eHcDrawCall::setTextureAddressMode)
            continue;
        if (i < sprite)
            clampsBefore += records[i].mValue == HC_TEXTURE_ADDR_MODE_CLAMP ? 1 : 0;
        else
            wrapsAfter += records[i].mValue == HC_TEXTURE_ADDR_MODE_WRAP ? 1 : 0;
    }
    // Eight clamp calls come before the sprite and eight wrap calls after it.
    EXPECT_EQ(clampsBefore, 8);
    EXPECT_EQ(wrapsAfter, 8);
    // The quad covers the whole 640 × 448 view port.
    EXPECT_EQ(records[sprite].mRect.mSize.mX, 640.0f);
    EXPECT_EQ(records[sprite].mRect.mSize.mY, 448.0f);

    // update copies the static switch into g_camera.debug_renderImpostor, so Lua sees true now and
    // false after the switch is cleared.
    impostor->update(0, 0);
    EXPECT_EQ(eval(mScript, "g_camera.debug_renderImpostor"), "true");
    Entity::cImpostor::mDebug_isRendering = false;
    // With the switch off, the render draws no sprite at all.
    render(*impostor, &records);
    EXPECT_EQ(count(records, eHcDrawCall::drawSprite), 0);
    impostor->update(0, 0);
    EXPECT_EQ(eval(mScript, "g_camera.debug_renderImpostor"), "false");
}

TEST_F(ImpostorTest, TriggerNamesItTheCurrentCamera)
{
    // This table has no cppType because createFromLua is called directly. The name written to
    // g_camera.currentCamera is the path's last part, "sky".
    run(mScript, "lvl = { list = { sky = { fieldOfView = 1 } } }");
    Entity::iEntity* impostor = Entity::cImpostor::createFromLua(mLevel, mScript, "lvl/list/sky", nullptr);
    impostor->trigger();
    EXPECT_EQ(eval(mScript, "g_camera.currentCamera"), "sky");
}

TEST_F(ImpostorTest, WithoutAFieldOfViewTheCameraKeepsItsDefault)
{
    run(mScript, "g_level = { bare = {} }");
    auto* impostor =
        static_cast<Entity::cImpostor*>(Entity::cImpostor::createFromLua(mLevel, mScript, "g_level/bare", nullptr));
    // With no fieldOfView key the fov matches a default-built camera, and with no
    // backgroundTexture the name stays empty.
    EXPECT_EQ(impostor->getCamera().getFov(), Entity::cCompCamera().getFov());
    EXPECT_EQ(impostor->getBackgroundTextureName(0).length(), 0);
}

TEST_F(ImpostorTest, AGroupLoadedBeforeIsNeitherTakenNorRemoved)
{
    // The group is loaded here first under the same path. The impostor's loadAssets then keeps no
    // group pointer, yet both textures resolve, and unloading leaves bg_0 in place.
    ASSERT_NE(Graphics::loadTexGroup("@app:textures/bg", mHeap), nullptr);
    Entity::cImpostor* impostor = sky("backgroundTexture = 'bg_0'");
    impostor->loadAssets(mHeap);
    EXPECT_EQ(impostor->getBackgroundTextureGroup(), nullptr);
    EXPECT_NE(impostor->getBackgroundTexture(0), nullptr);
    EXPECT_NE(impostor->getBackgroundTexture(1), nullptr);
    impostor->unloadAssets();
    EXPECT_NE(cHcTexture::find(cFxName<char>("bg_0")), nullptr);
}

TEST_F(ImpostorTest, PerFrameReadsMoveTheCameraAfterItIsApplied)
{
    // writeToCppFrequency = 1 makes every update read the table. Near 0.5 and far 500 are the
    // clips used when the table gives none.
    Entity::cImpostor* impostor = sky("writeToCppFrequency = 1, position = { x = 1, y = 2, z = 3 }");
    EXPECT_EQ(impostor->getCamera().getPosition().x, 1.0f);
    EXPECT_EQ(impostor->getCamera().getNearClip(), 0.5f);
    EXPECT_EQ(impostor->getCamera().getFarClip(), 500.0f);
    run(mScript, "g_level.sky.position = { x = 4, y = 0, z = 0 } g_level.sky.fieldOfView = 0.5");
    impostor->update(0, 0);
    // The update applied the camera as it stood, then read the table.
    EXPECT_EQ(mView.mCameraMatrix.m[12], 1.0f);
    EXPECT_EQ(impostor->getCamera().getPosition().x, 4.0f);
    EXPECT_EQ(impostor->getCamera().getFov(), 0.5f);
}

// Levels are built on the worker while the main thread registers its own
// items: the first impostor's folder goes in once, whole.
TEST_F(ImpostorTest, TheFirstImpostorsFolderGoesInOnceWhileAnotherThreadRegisters)
{
    // The menu and the static folder index are reset so that this test's first impostor is the one
    // that creates the folder.
    Debug::testReset();
    Entity::cImpostor::mDebug_menu = -1;
    // The Rendering page is registered enabled here, so impostors do add their folder under it.
    const int page = Debug::menuAddPage(u"Rendering", true);
    Debug::getData().mRenderingPage = page;
    run(mScript, "g_level = { a = { fieldOfView = 1 }, b = { fieldOfView = 1 } }");
    std::thread worker(
        [this]
        {
            Entity::cImpostor::createFromLua(mLevel, mScript, "g_level/a", nullptr);
            Entity::cImpostor::createFromLua(mLevel, mScript, "g_level/b", nullptr);
        });
    bool flag = false;
    // Eight modifiers are added from the main thread while the worker creates two impostors, and
    // each impostor would try to register the folder.
    for (int i = 0; i < 8; ++i)
        Debug::menuAddModifier(page, u"other", flag, true);
    worker.join();

    auto* rendering = static_cast<Debug::cGroup*>(Debug::findItem(page));
    ASSERT_NE(rendering, nullptr);
    int folders = 0;
    for (int i = 0; i < rendering->getChildCount(); ++i)
        folders += rendering->getChild(i)->getName() == u"Impostor" ? 1 : 0;
    // Exactly one Impostor folder sits under the page, whatever the interleaving.
    EXPECT_EQ(folders, 1);
    auto* folder = static_cast<Debug::cGroup*>(Debug::findItem(Entity::cImpostor::mDebug_menu));
    ASSERT_NE(folder, nullptr);
    // The folder's 4 children show it went in whole.
    EXPECT_EQ(folder->getChildCount(), 4);
    // The menu, page index and static folder index are cleared so later tests start without them.
    Debug::testReset();
    Debug::getData().mRenderingPage = -1;
    Entity::cImpostor::mDebug_menu = -1;
}

} // namespace
