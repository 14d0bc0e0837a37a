/*
 * Makes view ports and computes, per frame, their camera matrices and culling volume. The display
 * manager places each one in main memory, and the constructor makes its depth-sorted list when a
 * create hook is installed. apply runs update at most once per draw frame, opens the list, loads
 * the matrices and hands the culling volume and list to the draw interface. The destructor clears
 * those draw-interface pointers when they still point here, before the list is destroyed.
 */
#include "render/viewports/view_port.h"

#include <cmath>
#include <cstring>
#include <new>

#include "foundation/debug/debug_stream.h"
#include "foundation/memory/heaps/memory_heap.h"
#include "foundation/memory/memory_config.h"
#include "platform/gx/gx.h"
#include "render/display/display_manager.h"
#include "render/draw_start_up.h"

cHcViewPort* gHcMainViewPort = nullptr;

namespace
{
// Empty until hooks are installed, so view ports made before then get no list.
sHcZSortedListHooks sListHooks;
} // namespace

// The display manager makes view ports, but they are built on it (and on the
// draw interface, which is built on it too): the maker lives here, with what
// it makes, so the display manager includes nothing above it.
cHcViewPort* cHcDisplayManager::createViewPort()
{
    void* room = gHcMainMemory->allocAligned(sizeof(cHcViewPort), alignof(cHcViewPort));
    // No room in the main heap gives no view port. A made one covers the whole display from 0, 0
    // on the back buffer.
    if (room == nullptr)
        return nullptr;
    return new (room) cHcViewPort(static_cast<float>(mWidth), static_cast<float>(mHeight), 0.0f, 0.0f,
                                  cHcRenderableSurfaceHandle::getBackBuffer(), mAspect);
}

void cHcViewPort::setZSortedListHooks(const sHcZSortedListHooks& hooks)
{
    sListHooks = hooks;
}

cHcViewPort::cHcViewPort(float width, float height, float x, float y, cHcRenderableSurfaceHandle surface,
                         float targetAspect)
    : cHcRenderTarget(width, height, x, y, surface), mFieldOfView(static_cast<float>(M_PI / 3.0)),
      mTargetAspect(targetAspect)
{
    mCameraMatrix.setIdentity();
    mWorldToView.setIdentity();
    mViewToProjected.setIdentity();
    mProjectedToTarget.setIdentity();
    if (sListHooks.mCreate != nullptr)
        mZSortedSceneGraph = sListHooks.mCreate();
    mPostProcessingManager.init(this);
}

cHcViewPort::~cHcViewPort()
{
    tidy();
    cHcDrawInterface& draw = cHcDrawInterface::mSingleInstance;
    // Only pointers still naming this view port are cleared, so one applied since keeps its own.
    if (draw.mCullingVolume == &mCullingVolume)
        draw.mCullingVolume = nullptr;
    if (mZSortedSceneGraph != nullptr && draw.mZSortedSceneGraph == mZSortedSceneGraph)
        draw.mZSortedSceneGraph = nullptr;
    if (mZSortedSceneGraph != nullptr)
        sListHooks.mDestroy(mZSortedSceneGraph);
}

void cHcViewPort::apply(cHcDrawInterface& drawInterface, bool force)
{
    // mLastUpdateFrame starts at UINT32_MAX, so the first apply always computes.
    if (mLastUpdateFrame != gHcDrawFrameNo || force)
        update();
    if (mZSortedSceneGraph != nullptr)
        sListHooks.mOpen(*mZSortedSceneGraph, mFarClip);
    cHcRenderTarget::apply(drawInterface, force);
    drawInterface.mWii.setWorldToTargetMatrices(mWorldToView, mViewToProjected, mProjectedToTarget,
                                                mProjectionType);
    drawInterface.mCullingVolume = &mCullingVolume;
    drawInterface.mZSortedSceneGraph = mZSortedSceneGraph;
}

void cHcViewPort::update()
{
    ++mUpdateCount;
    mImageAspect = mWidth / mHeight;
    const float t = std::tan(mFieldOfView * 0.5f);
    // With the default field of view of 60°, t = tan 30° ≈ 0.577, and a 640-wide view gives 0.5 ×
    // 640 / 0.577 ≈ 554.
    mHorizontalScale = 0.5f * mWidth / t;
    mVerticalScale = mTargetAspect * mImageAspect * mAspectMultiplier * 0.5f * mHeight / t;
    const float a = mAspectMultiplier * mImageAspect * mTargetAspect;
    // The vertical angle is derived from the horizontal one: with a = 1 it is also 60°.
    const float verticalFov = 2.0f * std::atan(t / a);
    Mtx44 projection;
    C_MTXPerspective(projection, verticalFov * 180.0f / static_cast<float>(M_PI), a, mNearClip, mFarClip);
    // Kept here as well as loaded, because updateCullingVolume reads its element 5.
    std::memcpy(mViewToProjected.m, projection, sizeof projection);
    GXSetProjection(projection, GX_PERSPECTIVE);

    // Rigid inverse of the camera: rotation transposed, translation as minus
    // its dot products with the three axes.
    const float* c = mCameraMatrix.m;
    float* w = mWorldToView.m;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            w[r * 4 + k] = c[k * 4 + r];
    // The last column is 0, 0, 0, 1 and the translation sits in elements 12–14, the layout the
    // camera matrix is read in.
    w[3] = w[7] = w[11] = 0.0f;
    for (int k = 0; k < 3; ++k)
        w[12 + k] = -(c[12] * c[k * 4 + 0] + c[13] * c[k * 4 + 1] + c[14] * c[k * 4 + 2]);
    w[15] = 1.0f;

    // Maps projected -1…1 onto the rectangle: x = -1 lands on mX and x = 1 on mX + mWidth. y is
    // flipped, so y = 1 lands on mY.
    const float rows[16] = {
        0.5f * mWidth,       0, 0, 0, 0, -0.5f * mHeight, 0, 0, 0, 0, 1, 0, mX + 0.5f * mWidth,
        mY + 0.5f * mHeight, 0, 1};
    std::memcpy(mProjectedToTarget.m, rows, sizeof rows);

    updateCullingVolume();
    mPostProcessingManager.update();
    // Recorded last, so apply skips repeats within the same frame.
    mLastUpdateFrame = gHcDrawFrameNo;
}

void cHcViewPort::updateCullingVolume()
{
    const float h = mFieldOfView * 0.5f;
    // Element 5 of the perspective matrix is the cotangent of half the vertical angle, so v is
    // that half angle (30° when a is 1).
    const float v = std::atan(1.0f / mViewToProjected.m[1 * 4 + 1]);
    mCullingVolume.mPlaneCount = 6;
    // Each plane's n·p + d is zero on the plane: the near plane's is z − mNearClip and the far
    // plane's mFarClip − z, in camera space.
    mCullingVolume.mPlanes[0] = cFxVector4(0, 0, 1, -mNearClip);
    mCullingVolume.mPlanes[1] = cFxVector4(0, 0, -1, mFarClip);
    mCullingVolume.mPlanes[2] = cFxVector4(std::cos(h), 0, std::sin(h), 0);
    mCullingVolume.mPlanes[3] = cFxVector4(-std::cos(h), 0, std::sin(h), 0);
    mCullingVolume.mPlanes[4] = cFxVector4(0, std::cos(v), std::sin(v), 0);
    mCullingVolume.mPlanes[5] = cFxVector4(0, -std::cos(v), std::sin(v), 0);
    // The camera matrix carries the planes into world space, so the volume follows the camera.
    mCullingVolume.transform(mCameraMatrix);
}

cFxMatrix4x4 cHcViewPort::initialiseOrthographicProjectionMatrix(const float& left, const float& right,
                                                                 const float& bottom, const float& top,
                                                                 const float& nearZ, const float& farZ)
{
    FxAssertMsg(
        nearZ != farZ,
        "nearZ & farZ are identical - Generating the orthographic matrix will likely make the Wii crash.");
    Mtx44 ortho;
    // The library takes top and bottom before left and right.
    C_MTXOrtho(ortho, top, bottom, left, right, nearZ, farZ);
    cFxMatrix4x4 out;
    std::memcpy(out.m, ortho, sizeof ortho);
    return out;
}
