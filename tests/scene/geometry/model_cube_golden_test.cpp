// The cube model written by the asset tool, loaded from its file and drawn
// through its scene graph under the main view port, lit by one directional
// light through its own lit material, as the graphics processor renders it.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "platform/sc/sc.h"
#include "platform/vi/vi.h"
#include "render/display/display_manager.h"
#include "render/draw/draw_context.h"
#include "render/draw/draw_interface.h"
#include "render/lighting/light_source.h"
#include "render/lighting/lighting_rig.h"
#include "render/materials/base_material.h"
#include "render/viewports/view_port.h"
#include "scene/geometry/geometry.h"
#include "scene/nodes/scene_graph_node.h"
#include "tests/platform/gx/gx_test_support.h"
#include "tests/render/draw_fixture.h"
#include "tests/scene/geometry/model_tool_files.h"
#include "tests/support/threaded_tests.h"

namespace
{

class ModelCubeGoldenTest : public modeltest::ModelFileTest
{
protected:
    void SetUp() override
    {
        ModelFileTest::SetUp();
        startTestDisplay();
        // The model draws through the one draw interface of the program.
        draw = &cHcDrawInterface::mSingleInstance;
        draw->init();
    }
    void TearDown() override
    {
        draw->shutdown();
        stopTestDisplay();
        ModelFileTest::TearDown();
    }
    static cHcDisplayManager& display() { return cHcDisplayManager::mSingleInstance; }

    // One frame under a view port of the whole frame whose camera sits at
    // the origin looking down +z.
    void drawFrame(cHcGeometry* model, const cFxMatrix4x4& placement, cHcLightingRig* rig)
    {
        draw->beginScene();
        display().beginPass();
        draw->setSingleStageDefaultShader();
        cHcViewPort view(640, 448, 0, 0, cHcRenderableSurfaceHandle::getBackBuffer(), 1.0f);
        view.apply(*draw, true);
        if (model != nullptr)
        {
            // What cHcGeometry::draw does, by hand and without its culling,
            // with the model's one material made current inside the model's
            // draw context beforehand (its material node sets it again).
            // model_draw_golden_test.cpp draws through cHcGeometry::draw.
            model->computeWorldTransforms(placement, false);
            cHcTransformSet transforms;
            transforms.mCount = model->mNumTransforms;
            transforms.mMatrices = model->mWorldTransforms;
            transforms.mInstanceMatrix = &placement;
            cHcDrawContext context;
            model->createDrawContext(&context, transforms, nullptr, rig, nullptr, false, nullptr);
            draw->setDrawContext(context, false);
            draw->setMaterial(model->getMaterial(0), 0, rig);
            model->mRoot->draw();
            draw->clearDrawContext(context, false);
        }
        draw->endScene();
    }

    cHcDrawInterface* draw = nullptr;
};

ENGINE_TEST_SUITE_STARTS_THREADS(ModelCubeGoldenTest);
TEST_F(ModelCubeGoldenTest, TheLitCubeUnderTheMainViewPortMatchesItsGoldenImage)
{
    cHcGeometry* model = load("cube", true, "Cube");
    ASSERT_NE(model, nullptr);
    ASSERT_EQ(model->mMaterialCount, 1u);

    // From the upper left, travelling into the picture.
    cHcLightSource light;
    light.setType(cHcLightSource::LIGHT_TYPE_DIRECTIONAL);
    const float n = 1.0f / std::sqrt(0.8f * 0.8f + 0.6f * 0.6f + 0.4f * 0.4f);
    light.mDirection.setXYZW(0.8f * n, -0.6f * n, 0.4f * n, 0);
    light.mColour.setXYZW(1, 1, 1, 1);
    cHcLightingRigPredetermined rig;
    rig.mAmbient = cHcColour(0.5f, 0.5f, 0.5f, 1);
    rig.setLights(1, &light);

    // Turned so that three faces show, six units in front of the camera.
    cFxMatrix4x4 placement;
    placement.setIdentity();
    placement.rotateY(0.6f);
    placement.rotateX(0.5f);
    placement.setTranslation(cFxVector4(0, 0, 6, 1));

    draw->mClearColour = cHcColour(0.1f, 0.1f, 0.2f, 1);
    drawFrame(nullptr, placement, nullptr);
    draw->submitScene();
    drawFrame(model, placement, &rig);

    const gxtest::sImage image = gxtest::capture(640, 448);
    gxtest::expectColor(image, 20, 20, 25, 25, 51, 4);
    // The face turned to the light is bright; the two others it does not
    // reach show the ambient colour, unlike the background.
    const uint8_t* lit = image.at(270, 180);
    const uint8_t* shaded = image.at(400, 260);
    EXPECT_GT(int(lit[0]), int(shaded[0]) + 100);
    EXPECT_GT(int(shaded[2]), 60);
    gxtest::expectGolden(image, "model_cube");
}

} // namespace
