// The sample disc's host character posed by the animation component as the
// host entity poses it (the bind pose on channel 0, a viseme on channel 1 at
// full strength) and drawn through the graphics processor stand-in: its
// face where a hand projection puts it, the mouth open only for "AA".

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "entities/anims/comp_anims.h"
#include "entities/camera/camera.h"
#include "entities/models/comp_model.h"
#include "render/draw/draw_interface.h"
#include "scene/animation/shape_animation_controller.h"
#include "scene/geometry/geometry.h"
#include "tests/entities/golden_fixture.h"
#include "tests/support/threaded_tests.h"

namespace
{

using entitytest::run;

// The camera 2 units in front of the face (at z = -2, the host faces -z),
// level with y = 2.2 and looking along +z; a horizontal field of view with
// tan(half angle) = 0.25, so a point (x, y, z) lands at column
// 320 + 1280 x / (z + 2) and row 224 − 1280 (y − 2.2) / (z + 2).
constexpr float kHostPoseCameraY = 2.2f;
constexpr float kHostPoseCameraZ = -2.0f;
constexpr float kHostPoseFocal = 320.0f / 0.25f;

struct sHostPosePixel
{
    int x;
    int y;
};

sHostPosePixel hostPoseProject(float x, float y, float z)
{
    const float depth = z - kHostPoseCameraZ;
    return {static_cast<int>(std::lround(320.0f + kHostPoseFocal * x / depth)),
            static_cast<int>(std::lround(224.0f - kHostPoseFocal * (y - kHostPoseCameraY) / depth))};
}

// Model-space points of the bind pose (make_host.py: the head's base at
// y = 1.95, its face at z = −0.25), and the colours of the host's texture
// group.
struct sHostPoseColour
{
    int r, g, b;
};
constexpr sHostPoseColour kHostSkin{236, 188, 150};
constexpr sHostPoseColour kHostMouth{150, 30, 40};
constexpr sHostPoseColour kHostEyeWhite{250, 250, 250};

class HostPoseGoldenTest : public entitytest::cGoldenTest
{
protected:
    void SetUp() override
    {
        cGoldenTest::SetUp();
        cShapeAnimationController::staticInit();
        writeDiscFile("characters/host.GeoWii", "disc/Characters/host.GeoWii");
        writeDiscFile("characters/host.TgWii", "disc/Characters/host.TgWii");
        for (const char* clip : {"bindpose", "viseme_AA", "viseme_M"})
            writeDiscFile(std::string("animations/host/") + clip + ".ban",
                          std::string("disc/Animations/host/") + clip + ".ban");
        run(mScript, "g_cameras = { cam = { position = { x = 0, y = 2.2, z = -2 }, fov = 2 * math.atan(0.25), "
                     "nearClip = 0.5, farClip = 100 } }");
        Entity::cCamera::createFromLua(mCameraList, mScript, "g_cameras/cam", nullptr);

        mModel.forceSetGeom(*Mem::luaBasicModel);
        ASSERT_NE(mModel.getGeom(), nullptr);
        ASSERT_NE(mModel.getTexGroup(), nullptr);
        for (const char* clip : {"bindpose", "viseme_AA", "viseme_M"})
            mAnims.addAnim("@app:animations/host/", clip);
        mAnims.loadAssets(*Mem::luaBasicModel);
        for (int i = 0; i < 3; ++i)
            ASSERT_NE(mAnims.getAnim(i).mAnimation, nullptr) << i;
        // As the host sets them up: the bind pose under everything on
        // channel 0, the visemes partial (they move the mouth alone).
        mAnims.setBindposeIndex(0, 0);
        mAnims.setAsPartialAnim(1);
        mAnims.setAsPartialAnim(2);
    }
    void TearDown() override
    {
        mAnims.unloadAssets();
        mModel.unloadGeom();
        cGoldenTest::TearDown();
    }

    // Poses with the viseme record (−1: none) at full strength on channel 1,
    // as the lip-sync starts it, and draws the frame.
    gxtest::sImage drawPosed(int viseme)
    {
        if (viseme >= 0)
            mAnims.getAnim(viseme).start(Entity::eAnimStyle_ForwardLooped, 1, Entity::eAnimInterruptible_Yes);
        mAnims.updateAnimation(0.0f, false, 0.0f);
        mAnims.updateWorldTransform(true);
        return drawFrame(
            [this]
            {
                // As an animated model draws: the component's state, then
                // the model with the posed transforms.
                cHcDrawInterface& d = cHcDrawInterface::mSingleInstance;
                d.setRenderState(HC_RENDER_STATE_ALPHA_TEST_ENABLED, 1);
                d.setFrameAlphaMode(FIXED_ALPHA_MODE_BLEND);
                d.setRenderState(HC_RENDER_STATE_CULL_MODE, 0);
                mModel.getDrawnGeom()->draw(mAnims.getGeometryInstanceData());
            });
    }

    Entity::cCompModel mModel{"@app:characters/host", "@app:characters/host", cFxVector4(0, 0, 0, 1),
                              cFxVector4(0, 0, 0, 0), cFxVector4(1, 1, 1, 1)};
    Entity::cCompAnims mAnims{mModel, 3};
};

void expectHostPoseColour(const gxtest::sImage& image, sHostPosePixel p, sHostPoseColour c)
{
    gxtest::expectColor(image, static_cast<uint32_t>(p.x), static_cast<uint32_t>(p.y), c.r, c.g, c.b, 2);
}

ENGINE_TEST_SUITE_STARTS_THREADS(HostPoseGoldenTest);

// The middle of the mouth, on the mouth box's front (0.14 above the head's
// base, in the gap an open mouth leaves between the lips), a point of the
// left eye's white right of its pupil, and a point of the face's skin right
// of the mouth.
const sHostPosePixel kHostMouthPixel = hostPoseProject(0.0f, 1.95f + 0.14f, -0.26f);
const sHostPosePixel kHostEyePixel = hostPoseProject(0.11f + 0.04f, 1.95f + 0.32f, -0.28f);
const sHostPosePixel kHostCheekPixel = hostPoseProject(0.2f, 1.95f + 0.1f, -0.25f);

TEST_F(HostPoseGoldenTest, TheBindPoseShowsTheFaceWhereItIsProjectedWithItsMouthAndEyesClosedAndOpen)
{
    // The points land where they were worked out by hand.
    EXPECT_EQ(kHostMouthPixel.x, 320);
    EXPECT_EQ(kHostMouthPixel.y, 305);
    EXPECT_EQ(kHostEyePixel.x, 432);
    EXPECT_EQ(kHostEyePixel.y, 172);
    EXPECT_EQ(kHostCheekPixel.x, 466);
    EXPECT_EQ(kHostCheekPixel.y, 334);

    const gxtest::sImage image = drawPosed(-1);
    expectHostPoseColour(image, kHostCheekPixel, kHostSkin);
    // The lids rest behind the face: the eye shows white.
    expectHostPoseColour(image, kHostEyePixel, kHostEyeWhite);
    // The closed lips cover the mouth.
    expectHostPoseColour(image, kHostMouthPixel, kHostSkin);
    // The head's sides: its right edge (x = 0.25 on the face) at column
    // 320 + 1280 · 0.25 / 1.75 ≈ 503, the clear colour beyond.
    expectHostPoseColour(image, {498, 300}, kHostSkin);
    gxtest::expectColor(image, 508, 300, 26, 26, 51, 2);
    gxtest::expectGolden(image, "host_bind_pose");
}

TEST_F(HostPoseGoldenTest, VisemeAAOpensTheMouthAndVisemeMKeepsItClosed)
{
    const struct
    {
        int viseme;
        sHostPoseColour mouth;
    } cases[] = {{1, kHostMouth}, {2, kHostSkin}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.viseme == 1 ? "AA" : "M");
        mAnims.stopAll(1);
        const gxtest::sImage image = drawPosed(c.viseme);
        expectHostPoseColour(image, kHostMouthPixel, c.mouth);
        // The rest of the face keeps its bind pose.
        expectHostPoseColour(image, kHostEyePixel, kHostEyeWhite);
        expectHostPoseColour(image, kHostCheekPixel, kHostSkin);
    }
}

} // namespace
