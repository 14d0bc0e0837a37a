// Models drawn whole through cHcGeometry::draw under a view port, as the
// graphics processor renders them, each first checked at pixels worked out
// by hand from the camera's projection and then against its golden image:
// the sample disc's cube, the lit test cube under a bounding box, the bent
// skinned strip, the statistics colouring and a reflection-mapped quad.
//
// The camera sits at (0, 0, -5) looking down +z with the view port's 60°
// horizontal field of view over 640 × 448 pixels of square aspect, so a
// point (x, y, z) lands on column 320 + f·x / (z + 5) and row
// 224 − f·y / (z + 5), with f = 320 / tan 30°.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gx/gx.h"
#include "platform/vi/vi.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_interface.h"
#include "render/draw/draw_statistics.h"
#include "render/draw/matrix_pipeline.h"
#include "render/lighting/light_source.h"
#include "render/lighting/lighting_rig.h"
#include "render/materials/base_material.h"
#include "render/textures/texture.h"
#include "render/textures/texture_data.h"
#include "render/viewports/view_port.h"
#include "scene/geometry/geometry.h"
#include "scene/nodes/bounding_nodes.h"
#include "tests/platform/gx/gx_test_support.h"
#include "tests/render/draw_fixture.h"
#include "tests/scene/geometry/geometry_test_files.h"
#include "tests/scene/geometry/model_tool_files.h"
#include "tests/support/threaded_tests.h"

namespace
{

constexpr double kPi = 3.14159265358979323846;
constexpr float kCameraZ = -5.0f;

// Where a point in front of the camera lands, in pixels (not rounded).
struct sPixel
{
    double x;
    double y;
};

sPixel project(double x, double y, double z)
{
    const double f = 320.0 / std::tan(kPi / 6.0);
    const double depth = z - kCameraZ;
    return {320.0 + f * x / depth, 224.0 - f * y / depth};
}

// A turn by `degrees` about y, for row vectors: x' = x cos + z sin,
// z' = z cos − x sin.
cFxMatrix4x4 turnedAboutY(double degrees)
{
    const float c = static_cast<float>(std::cos(degrees * kPi / 180.0));
    const float s = static_cast<float>(std::sin(degrees * kPi / 180.0));
    cFxMatrix4x4 m;
    m.setIdentity();
    m.m[0] = c;
    m.m[2] = -s;
    m.m[8] = s;
    m.m[10] = c;
    return m;
}

using geometry_files::translation;

std::vector<unsigned char> readSourceFile(const std::string& path)
{
    std::ifstream in(std::string(ENGINE_SOURCE_FILE(ENGINE_TEST_DATA_FOLDER)) + "/../../../" + path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One white directional light travelling along the given unit direction,
// over an ambient of 0.5.
struct sWhiteLight
{
    sWhiteLight(float x, float y, float z)
    {
        mLight.setType(cHcLightSource::LIGHT_TYPE_DIRECTIONAL);
        mLight.mDirection.setXYZW(x, y, z, 0);
        mLight.mColour.setXYZW(1, 1, 1, 1);
        mRig.mAmbient = cHcColour(0.5f, 0.5f, 0.5f, 1);
        mRig.setLights(1, &mLight);
    }
    cHcLightSource mLight;
    cHcLightingRigPredetermined mRig;
};

// The clear colour (0.1, 0.1, 0.2); the television's conversion of the
// frame takes up to 2 off a channel, as it does for every colour below.
constexpr int kBackground[3] = {25, 25, 51};

class ModelDrawGoldenTest : public modeltest::ModelFileTest
{
protected:
    void SetUp() override
    {
        ModelFileTest::SetUp();
        startTestDisplay();
        draw = &cHcDrawInterface::mSingleInstance;
        draw->init();
        draw->mClearColour = cHcColour(0.1f, 0.1f, 0.2f, 1);
        mView = new cHcViewPort(640, 448, 0, 0, cHcRenderableSurfaceHandle::getBackBuffer(), 1.0f);
        mView->mCameraMatrix = translation(0, 0, kCameraZ);
        // The disc's standard group (the disc cube's VertexColour) and the
        // reflective quad's group.
        writeDiscFile("Data/shaders/StandardWii.shaders", readSourceFile("disc/Data/shaders/StandardWii.shaders"));
        cHcShader::loadGroup("Data/shaders", "StandardWii");
        writeDiscFile("models/ReflectionShaders.shaders", modeltest::runTool("shaders", "reflection_shaders", true));
        cHcShader::loadGroup("models", "ReflectionShaders");
        // The first frame after start-up clears only.
        frame([] {});
    }
    void TearDown() override
    {
        cHcDrawStatistics::getIt().setColouringMode(cHcDrawStatistics::DISPLAY_NORMAL);
        delete mView;
        draw->shutdown();
        stopTestDisplay();
        ModelFileTest::TearDown();
    }

    // One frame of what `body` draws, captured, then shown (the next frame
    // starts cleared).
    template <class tBody> gxtest::sImage frame(tBody&& body)
    {
        draw->beginScene();
        cHcDisplayManager::mSingleInstance.beginPass();
        draw->setSingleStageDefaultShader();
        mView->apply(*draw, true);
        body();
        draw->endScene();
        gxtest::sImage image = gxtest::capture(640, 448);
        draw->submitScene();
        VIHostStepRetrace();
        return image;
    }

    gxtest::sImage drawPlaced(cHcGeometry* model, const cFxMatrix4x4& placement, cHcLightingRig* rig = nullptr)
    {
        return frame([&] { model->draw(placement, nullptr, rig, nullptr, false, -1, false, nullptr); });
    }

    cHcGeometry* loadDiscCube()
    {
        writeDiscFile("models/DiscCube.GeoWii", readSourceFile("disc/Models/cube.GeoWii"));
        cHcGeometry* model = cHcGeometry::load(cFxString<char>("@app:models/DiscCube"));
        EXPECT_NE(model, nullptr);
        return model;
    }

    // A pixel that must show the background or a colour, with its reason.
    static void expectAt(const gxtest::sImage& image, sPixel p, double dx, double dy, const int (&rgb)[3],
                         const char* what, int tolerance = 3)
    {
        SCOPED_TRACE(what);
        gxtest::expectColor(image, static_cast<uint32_t>(p.x + dx), static_cast<uint32_t>(p.y + dy), rgb[0], rgb[1],
                            rgb[2], tolerance);
    }

    cHcDrawInterface* draw = nullptr;
    cHcViewPort* mView = nullptr;
};

constexpr int kFront[3] = {230, 80, 60};
constexpr int kRight[3] = {240, 210, 70};

// Must show: the disc's cube (its committed file, culled by its box and
// sphere) from -z shows its front face at the image centre, unturned and
// turned 30° about y. Unturned, the face (z = -1, four units from the
// camera) spans ±138.6 pixels about the centre; turned, its corners
// (±1, -1) go to (0.366, -1.366) and (-1.366, -0.366), and the right face
// shows from the shared edge to (1.366, 0.366).
ENGINE_TEST_SUITE_STARTS_THREADS(ModelDrawGoldenTest);
TEST_F(ModelDrawGoldenTest, TheDiscCubeFromTheFrontUnturnedAndTurned)
{
    cHcGeometry* model = loadDiscCube();
    ASSERT_NE(model, nullptr);
    ASSERT_GT(model->mRoot->getChildCount(), 0);
    auto* box = dynamic_cast<cHcSGBoundingBox*>(model->mRoot->getChild(0));
    ASSERT_NE(box, nullptr);
    ASSERT_GT(box->getChildCount(), 0);
    auto* sphere = dynamic_cast<cHcSGBoundingSphere*>(box->getChild(0));
    ASSERT_NE(sphere, nullptr);
    EXPECT_GE(sphere->mRadius * sphere->mRadius, 3.0f);

    const gxtest::sImage straight = drawPlaced(model, turnedAboutY(0));
    expectAt(straight, {320, 224}, 0, 0, kFront, "centre");
    const sPixel left = project(-1, 0, -1);
    const sPixel right = project(1, 0, -1);
    const sPixel top = project(0, 1, -1);
    EXPECT_NEAR(right.x - left.x, 277.1, 0.1);
    expectAt(straight, left, 3, 0, kFront, "inside the left edge");
    expectAt(straight, left, -3, 0, kBackground, "outside the left edge");
    expectAt(straight, right, -3, 0, kFront, "inside the right edge");
    expectAt(straight, right, 3, 0, kBackground, "outside the right edge");
    expectAt(straight, top, 0, 3, kFront, "inside the top edge");
    expectAt(straight, top, 0, -3, kBackground, "outside the top edge");
    gxtest::expectGolden(straight, "disc_cube_0");

    const gxtest::sImage turned = drawPlaced(model, turnedAboutY(30));
    expectAt(turned, {320, 224}, 0, 0, kFront, "centre");
    const sPixel frontLeft = project(-1.366, 0, -0.366);
    const sPixel shared = project(0.366, 0, -1.366);
    const sPixel rightEnd = project(1.366, 0, 0.366);
    expectAt(turned, frontLeft, 3, 0, kFront, "inside the front's left edge");
    expectAt(turned, frontLeft, -3, 0, kBackground, "outside the front's left edge");
    expectAt(turned, shared, -3, 0, kFront, "the front at the shared edge");
    expectAt(turned, shared, 3, 0, kRight, "the right face at the shared edge");
    expectAt(turned, rightEnd, -3, 0, kRight, "inside the right face's edge");
    expectAt(turned, rightEnd, 3, 0, kBackground, "outside the right face's edge");
    gxtest::expectGolden(turned, "disc_cube_30");
}

// Must show: the lit test cube under a bounding box around it (the box
// lies wholly inside the view) draws; its front face, turned towards the
// light, shows ambient + diffuse × (N · L) everywhere.
TEST_F(ModelDrawGoldenTest, TheBoxedLitCubeShowsAmbientPlusDiffuseTowardsTheLight)
{
    cHcGeometry* model = load("cube", true, "Cube");
    ASSERT_NE(model, nullptr);
    auto* box = new cHcSGBoundingBox;
    box->setBoxMin(cFxVector4(-1, -1, -1, 1));
    box->setBoxMax(cFxVector4(1, 1, 1, 1));
    box->setChildCount(1);
    box->setChild(0, model->mRoot);
    model->mRoot = box;

    // Travelling into the picture and to the right: towards the light is
    // L = (-0.6, 0, -0.8), and the front face's N = (0, 0, -1) gives 0.8.
    sWhiteLight light(0.6f, 0, 0.8f);

    const gxtest::sImage image = drawPlaced(model, turnedAboutY(0), &light.mRig);
    // Rig ambient × material ambient (0.5, 0.5, 0.6) + diffuse (0.9, 0.6, 0.3)
    // × 0.8 = (0.97, 0.73, 0.54).
    const double nDotL = 0.8;
    const int lit[3] = {static_cast<int>(std::lround(255 * (0.5 * 0.5 + 0.9 * nDotL))),
                        static_cast<int>(std::lround(255 * (0.5 * 0.5 + 0.6 * nDotL))),
                        static_cast<int>(std::lround(255 * (0.5 * 0.6 + 0.3 * nDotL)))};
    expectAt(image, {320, 224}, 0, 0, lit, "centre");
    expectAt(image, project(-1, 1, -1), 3, 3, lit, "top left corner");
    expectAt(image, project(1, -1, -1), -3, -3, lit, "bottom right corner");
    expectAt(image, project(1, -1, -1), 3, 3, kBackground, "beyond the corner");
    gxtest::expectGolden(image, "lit_cube_boxed");
}

// Must show: the strip bent by turning its second bone 30° about z: the
// end (4, y, 0), wholly the second bone's, goes to (4 cos 30° − y sin 30°,
// 4 sin 30° + y cos 30°, 0), then with the first bone's placement by
// (-2, -1, 3). The middle of that edge lands on the computed pixel.
TEST_F(ModelDrawGoldenTest, TheBentSkinnedStripEndsOnTheComputedPixel)
{
    cHcGeometry* model = load("bent_strip", true, "BentStrip");
    ASSERT_NE(model, nullptr);
    cFxMatrix4x4 bones[2] = {translation(-2, -1, 3), translation(-2, -1, 3)};
    const double angle = 30.0 * kPi / 180.0;
    const float c = static_cast<float>(std::cos(angle));
    const float s = static_cast<float>(std::sin(angle));
    bones[1].m[0] = c;
    bones[1].m[1] = s;
    bones[1].m[4] = -s;
    bones[1].m[5] = c;
    cHcTransformSet transforms;
    transforms.mCount = 2;
    transforms.mMatrices = bones;
    transforms.mInstanceMatrix = &bones[0];

    sWhiteLight light(0, 0, 1);

    const gxtest::sImage image =
        frame([&] { model->draw(transforms, nullptr, &light.mRig, nullptr, false, -1, false, nullptr); });
    // Ambient 0.5 × 0.4 + diffuse × 1 (the normals face the light).
    const int lit[3] = {153, 204, 102};
    const double ca = std::cos(angle);
    const double sa = std::sin(angle);
    const sPixel end = project(4 * ca - 0.5 * sa - 2, 4 * sa + 0.5 * ca - 1, 3);
    const sPixel start = project(-2, -0.5, 3);
    // Three pixels back along the strip and on beyond its end.
    const sPixel along = project(ca, sa, 3);
    const sPixel origin = project(0, 0, 3);
    const double length = std::hypot(along.x - origin.x, along.y - origin.y);
    const double ux = (along.x - origin.x) / length;
    const double uy = (along.y - origin.y) / length;
    expectAt(image, end, -3 * ux, -3 * uy, lit, "inside the end");
    expectAt(image, end, 3 * ux, 3 * uy, kBackground, "beyond the end");
    expectAt(image, start, 3, 0, lit, "inside the start");
    expectAt(image, start, -3, 0, kBackground, "before the start");
    gxtest::expectGolden(image, "bent_skinned_strip");
}

// Must show: with the statistics colouring mode 3 the turned disc cube is
// one strip in the colour of key 0: every pixel it covers is (69, 38, 73),
// over the outline the normal draw has.
TEST_F(ModelDrawGoldenTest, ModeThreeDrawsEveryCoveredPixelInOneColour)
{
    cHcGeometry* model = loadDiscCube();
    ASSERT_NE(model, nullptr);
    cHcDrawStatistics::getIt().setColouringMode(cHcDrawStatistics::DISPLAY_ROOMS);
    const gxtest::sImage image = drawPlaced(model, turnedAboutY(30));
    const int strip[3] = {69, 38, 73};
    auto is = [&](uint32_t x, uint32_t y, const int(&rgb)[3], int tolerance)
    {
        const uint8_t* p = image.at(x, y);
        return std::abs(p[0] - rgb[0]) <= tolerance && std::abs(p[1] - rgb[1]) <= tolerance &&
               std::abs(p[2] - rgb[2]) <= tolerance;
    };
    // The television's conversion blends the pixels within two of an edge
    // with their neighbours; any other pixel is the strip's colour or the
    // background.
    int covered = 0;
    int other = 0;
    for (uint32_t y = 2; y + 2 < image.height; ++y)
        for (uint32_t x = 2; x + 2 < image.width; ++x)
        {
            if (is(x, y, strip, 0))
            {
                ++covered;
                continue;
            }
            if (is(x, y, kBackground, 2))
                continue;
            bool nextToStrip = false;
            bool nextToBackground = false;
            for (uint32_t v = y - 2; v <= y + 2; ++v)
                for (uint32_t u = x - 2; u <= x + 2; ++u)
                {
                    nextToStrip = nextToStrip || is(u, v, strip, 0);
                    nextToBackground = nextToBackground || is(u, v, kBackground, 2);
                }
            if (!nextToStrip || !nextToBackground)
                ++other;
        }
    EXPECT_EQ(other, 0);
    EXPECT_GT(covered, 60000);
    expectAt(image, {320, 224}, 0, 0, strip, "centre", 0);
    const sPixel frontLeft = project(-1.366, 0, -0.366);
    const sPixel rightEnd = project(1.366, 0, 0.366);
    expectAt(image, frontLeft, 3, 0, strip, "inside the left edge", 0);
    expectAt(image, frontLeft, -3, 0, kBackground, "outside the left edge");
    expectAt(image, rightEnd, -3, 0, strip, "inside the right edge", 0);
    expectAt(image, rightEnd, 3, 0, kBackground, "outside the right edge");
    gxtest::expectGolden(image, "statistics_mode_3");
}

// A 2 × 2 RGBA8 texture in the console's tiled layout (one 4 × 4 tile, of
// which the top-left 2 × 2 texels show): red, green on the top row, blue,
// white below.
alignas(32) uint8_t sEnvironment[64];

void fillEnvironment()
{
    const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int i = 0; i < 4; ++i)
    {
        const int texel = (i / 2) * 4 + i % 2;
        sEnvironment[texel * 2] = 255;
        sEnvironment[texel * 2 + 1] = colours[i][0];
        sEnvironment[32 + texel * 2] = colours[i][1];
        sEnvironment[32 + texel * 2 + 1] = colours[i][2];
    }
}

// Must show: the mirror's reflection coordinates, worked out by hand at its
// four corners (V = E − P normalised, R = 2 (N · V) N − V, s = 0.5 + Rx / 2,
// t = 0.5 − Ry / 2 for a unit R already in view space), all fall in the
// image's top-right quadrant, so the centre shows the green texel.
TEST_F(ModelDrawGoldenTest, TheReflectiveQuadShowsTheExpectedQuadrantAtItsCentre)
{
    const double n[3] = {0.30151134, 0.30151134, -0.90453403};
    const double corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    for (const auto& corner : corners)
    {
        double v[3] = {-corner[0], -corner[1], kCameraZ};
        const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (double& e : v)
            e /= length;
        const double nv = n[0] * v[0] + n[1] * v[1] + n[2] * v[2];
        const double rx = 2 * nv * n[0] - v[0];
        const double ry = 2 * nv * n[1] - v[1];
        const double s = 0.5 + rx / 2;
        const double t = 0.5 - ry / 2;
        SCOPED_TRACE(testing::Message() << "corner " << corner[0] << ", " << corner[1]);
        EXPECT_GT(s, 0.6);
        EXPECT_LT(s, 1.0);
        EXPECT_GT(t, 0.0);
        EXPECT_LT(t, 0.4);
    }

    fillEnvironment();
    cHcTexture texture;
    auto* data = new cHcTextureData();
    data->setMipCount(1);
    data->getPlatformData().mImageData = sEnvironment;
    data->getPlatformData().mImageFormat = HC_IMAGE_FORMAT_COLA8888;
    texture.setData(*data);
    texture.setWidth(2);
    texture.setHeight(2);

    cHcGeometry* model = load("reflective_quad", true, "Mirror");
    ASSERT_NE(model, nullptr);
    model->getMaterial(0)->mTextures[0] = &texture;
    const gxtest::sImage image = drawPlaced(model, turnedAboutY(0));
    model->getMaterial(0)->mTextures[0] = nullptr;
    const int green[3] = {0, 255, 0};
    expectAt(image, {320, 224}, 0, 0, green, "centre", 2);
    expectAt(image, project(-1, 1, 0), 3, 3, green, "top left corner", 2);
    expectAt(image, project(1, -1, 0), -3, -3, green, "bottom right corner", 2);
    expectAt(image, project(1, -1, 0), 3, 3, kBackground, "beyond the corner");
    gxtest::expectGolden(image, "reflective_quad");
}

} // namespace
