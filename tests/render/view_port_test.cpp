// View ports: the camera's matrices and culling volume, computed once per
// frame unless forced.
#include "render/viewports/view_port.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/gx/gx_host.h"
#include "render/draw_start_up.h"

namespace
{

// Row vector times matrix.
cFxVector4 transformPoint(const cFxVector4& p, const cFxMatrix4x4& m)
{
    // m.m[4r + c] is row r, column c; the point is a row vector, so out[c] sums v[r] · m.m[4r +
    // c].
    const float v[4] = {p.x, p.y, p.z, p.w};
    float out[4];
    for (int c = 0; c < 4; ++c)
        out[c] = v[0] * m.m[c] + v[1] * m.m[4 + c] + v[2] * m.m[8 + c] + v[3] * m.m[12 + c];
    return cFxVector4(out[0], out[1], out[2], out[3]);
}

class ViewPortTest : public ::testing::Test
{
protected:
    void SetUp() override { GXHostReset(); }

    // Arguments run width, height, x and y, then the surface and a float; the inset in the second
    // test bears this order out.
    cHcViewPort view{640, 448, 0, 0, cHcRenderableSurfaceHandle::getBackBuffer(), 1.0f};
    cHcDrawInterface draw;
};

TEST_F(ViewPortTest, TheDefaultCameraOfA640By448ViewPort)
{
    view.update();
    // 640 / 448 ≈ 1.428571.
    EXPECT_NEAR(view.mImageAspect, 1.428571, 1e-5);
    EXPECT_NEAR(view.mHorizontalScale, 554.26, 0.01);
    // m[5] is the cotangent of half the vertical field of view, so 2·atan(1 / m[5]) gives the
    // angle back.
    const float verticalFov = 2.0f * std::atan(1.0f / view.mViewToProjected.m[5]);
    EXPECT_NEAR(verticalFov * 180.0 / M_PI, 44.0, 0.05);
    EXPECT_TRUE(cHcDrawInterfaceWii::isProjectionValid(view.mViewToProjected, HC_WII_PERSPECTIVE));
}

TEST_F(ViewPortTest, ProjectedCornersMapToTheTargetsCorners)
{
    cHcViewPort inset{200, 100, 30, 40, cHcRenderableSurfaceHandle::getBackBuffer(), 1.0f};
    inset.update();
    // Projected (−1, 1) is the top left; it lands on the inset's origin (30, 40), and (1, −1)
    // lands on (30 + 200, 40 + 100).
    const cFxVector4 topLeft = transformPoint(cFxVector4(-1, 1, 0, 1), inset.mProjectedToTarget);
    EXPECT_FLOAT_EQ(topLeft.x, 30);
    EXPECT_FLOAT_EQ(topLeft.y, 40);
    const cFxVector4 bottomRight = transformPoint(cFxVector4(1, -1, 0, 1), inset.mProjectedToTarget);
    EXPECT_FLOAT_EQ(bottomRight.x, 230);
    EXPECT_FLOAT_EQ(bottomRight.y, 140);
    view.update();
    const cFxVector4 origin = transformPoint(cFxVector4(-1, 1, 0, 1), view.mProjectedToTarget);
    EXPECT_FLOAT_EQ(origin.x, 0);
    EXPECT_FLOAT_EQ(origin.y, 0);

    cHcPrimCoord out;
    cHcRenderTarget target{10, 10, 100, 50, cHcRenderableSurfaceHandle::getBackBuffer()};
    // The target is 10 × 10 at (100, 50), so (5, 7) inside it is (105, 57) in primitive space.
    target.targetSpaceToPrimitiveSpace(cFxVector2(5, 7), out);
    EXPECT_FLOAT_EQ(out.mX, 105);
    EXPECT_FLOAT_EQ(out.mY, 57);
}

TEST_F(ViewPortTest, ApplyingTwiceInAFrameComputesOnceUnlessForced)
{
    // The frame number is global: equal numbers count as one frame, and it is set back to 0 at the
    // end for the tests that follow.
    gHcDrawFrameNo = 7;
    view.apply(draw, false);
    view.apply(draw, false);
    EXPECT_EQ(view.getUpdateCount(), 1u);
    view.apply(draw, true);
    EXPECT_EQ(view.getUpdateCount(), 2u);
    gHcDrawFrameNo = 8;
    view.apply(draw, false);
    EXPECT_EQ(view.getUpdateCount(), 3u);
    // apply leaves the draw interface pointing at the view's own culling volume, not at a copy.
    EXPECT_EQ(draw.mCullingVolume, &view.mCullingVolume);
    gHcDrawFrameNo = 0;
}

TEST_F(ViewPortTest, TheCullingVolumeFollowsTheCamera)
{
    view.mCameraMatrix.m[14] = -10; // the camera stands at z = -10 looking along +z
    view.update();
    const cHcCullingVolume& volume = view.mCullingVolume;
    ASSERT_EQ(volume.mPlaneCount, 6u);
    EXPECT_EQ(volume.cullSphere(cFxVector4(0, 0, 0, 1), 1), cHcCullingVolume::kInside);
    // The sphere spans z from −10.25 to −9.25, and the near plane lies inside that span.
    EXPECT_EQ(volume.cullSphere(cFxVector4(0, 0, -9.75f, 1), 0.5f),
              cHcCullingVolume::kCrossing);                                                // the near plane
    EXPECT_EQ(volume.cullSphere(cFxVector4(0, 0, -20, 1), 1), cHcCullingVolume::kOutside); // behind
    // At x = 100 and this depth, the point lies far outside the field of view.
    EXPECT_EQ(volume.cullSphere(cFxVector4(100, 0, 0, 1), 1), cHcCullingVolume::kOutside); // to the side
    EXPECT_FLOAT_EQ(volume.mPlanes[1].w, 2000.0f - 10.0f); // far plane at camera z + far clip
}

} // namespace
