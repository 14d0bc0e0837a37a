// A view port: a rectangle of the frame with its own camera and its own
// depth-sorted list. Stand-in: size, origin and aspect only, and the list.
#pragma once

#include "render/viewports/render_target.h"
#include "scene/sorting/z_sorted_scene_graph.h"

class cHcViewPort : public cHcRenderTarget
{
public:
    cHcViewPort(float width, float height, float x, float y, float targetAspect)
        : mWidth(width), mHeight(height), mX(x), mY(y), mTargetAspect(targetAspect)
    {
    }

    cHcZSortedSceneGraph& getZSortedSceneGraph() { return mZSortedSceneGraph; }

    float mWidth;
    float mHeight;
    float mX;
    float mY;
    float mTargetAspect;

private:
    cHcZSortedSceneGraph mZSortedSceneGraph;
};
