// The per-model-draw state shared by the draw interface, the geometry nodes
// and the culling nodes. Stand-in: the material modifier and the transform
// set so far.
#pragma once

#include "render/draw/matrix_pipeline.h"

class cHcMaterialModifier;

class cHcDrawContext
{
public:
    cHcMaterialModifier* mMaterialModifier = nullptr;
    cHcTransformSet mTransformSet;
};
