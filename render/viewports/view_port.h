// A view port: a rectangle of the frame with its own camera, culling volume
// and depth-sorted list. The camera looks along +z in camera space.
#pragma once

#include <cstdint>

#include "foundation/maths/matrix4x4.h"
#include "render/draw/culling_volume.h"
#include "render/draw/draw_interface.h"
#include "render/viewports/post_processing_manager.h"
#include "render/viewports/render_target.h"
#include "scene/sorting/z_sorted_scene_graph.h"

class cHcViewPort : public cHcRenderTarget
{
public:
    cHcViewPort(float width, float height, float x, float y, cHcRenderableSurfaceHandle surface,
                float targetAspect);
    ~cHcViewPort() override;

    // Recomputes the camera matrices at most once per frame unless forced,
    // then loads them and makes the culling volume and list current.
    void apply(cHcDrawInterface& drawInterface, bool force) override;
    void update();
    void updateCullingVolume();

    static cFxMatrix4x4 initialiseOrthographicProjectionMatrix(const float& left, const float& right,
                                                               const float& bottom, const float& top,
                                                               const float& nearZ, const float& farZ);

    cHcZSortedSceneGraph& getZSortedSceneGraph() { return mZSortedSceneGraph; }

    // Test support: camera computations since construction.
    uint32_t getUpdateCount() const { return mUpdateCount; }

    uint32_t mLastUpdateFrame = UINT32_MAX;
    float mFieldOfView;
    float mAspectMultiplier = 1.0f;
    float mTargetAspect;
    float mImageAspect = 0.0f;
    float mNearClip = 0.25f;
    float mFarClip = 2000.0f;
    float mHorizontalScale = 0.0f;
    float mVerticalScale = 0.0f;
    cFxMatrix4x4 mCameraMatrix;
    cFxMatrix4x4 mWorldToView;
    cFxMatrix4x4 mViewToProjected;
    cFxMatrix4x4 mProjectedToTarget;
    eHcWiiProjectionType mProjectionType = HC_WII_PERSPECTIVE;
    cHcCullingVolume mCullingVolume;

private:
    cHcZSortedSceneGraph mZSortedSceneGraph;
    cHcPostProcessingManager mPostProcessingManager;
    uint32_t mUpdateCount = 0;
};

// The program's one view port over the whole frame: the program's start-up
// creates it, the frame loop draws into it, and the camera writes its
// matrices. Null before start-up.
extern cHcViewPort* gHcMainViewPort;
