// A view port: a rectangle of the frame with its own camera, culling volume
// and depth-sorted list. The camera looks along +z in camera space.
//
// The depth-sorted list (cHcZSortedSceneGraph) belongs to the scene graph,
// which is built above the renderer, so the view port holds it through a
// pointer and makes, opens and ends it through hooks that the scene graph
// installs during static initialisation
// (scene/sorting/z_sorted_scene_graph.cpp). A program without the scene graph
// makes view ports without a list.
#pragma once

#include <cstdint>

#include "foundation/maths/matrix4x4.h"
#include "render/draw/culling_volume.h"
#include "render/draw/draw_interface.h"
#include "render/viewports/post_processing_manager.h"
#include "render/viewports/render_target.h"

class cHcZSortedSceneGraph;

struct sHcZSortedListHooks
{
    // A new list for a new view port (no room for it is a fatal stop).
    cHcZSortedSceneGraph* (*mCreate)() = nullptr;
    void (*mDestroy)(cHcZSortedSceneGraph* list) = nullptr;
    // Opens the list for the frame with the view's far plane distance,
    // unless it is open already.
    void (*mOpen)(cHcZSortedSceneGraph& list, float farDistance) = nullptr;
};

class cHcViewPort : public cHcRenderTarget
{
public:
    // View ports made afterwards use these.
    static void setZSortedListHooks(const sHcZSortedListHooks& hooks);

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

    // Only for a view port that has a list.
    cHcZSortedSceneGraph& getZSortedSceneGraph() { return *mZSortedSceneGraph; }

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
    cHcZSortedSceneGraph* mZSortedSceneGraph = nullptr;
    cHcPostProcessingManager mPostProcessingManager;
    uint32_t mUpdateCount = 0;
};

// The program's one view port over the whole frame: the program's start-up
// creates it, the frame loop draws into it, and the camera writes its
// matrices. Null before start-up.
extern cHcViewPort* gHcMainViewPort;
