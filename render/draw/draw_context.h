// The per-model-draw state shared by the draw interface, the geometry nodes
// and the culling nodes. Stand-in: only the material modifier so far.
#pragma once

class cHcMaterialModifier;

class cHcDrawContext
{
public:
    cHcMaterialModifier* mMaterialModifier = nullptr;
};
