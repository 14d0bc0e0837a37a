// What a draw may ask whether part of a model is hidden behind something
// else. The engine has no occlusion system of its own: a program that has one
// hands an implementation to the model draw, and boxes and material nodes
// that carry an occlusion handle ask it.
#pragma once

#include <cstdint>

class cHcSceneGraphNode;

class cHcOccluder
{
public:
    virtual ~cHcOccluder() = default;
    // False when the node, with the handle it carries, is known to be hidden.
    virtual bool isVisible(const cHcSceneGraphNode& node, int16_t occlusionHandle) = 0;
};
