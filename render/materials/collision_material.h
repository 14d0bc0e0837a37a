// A material that draws nothing: collision-only geometry carries its flags
// and collision surface for collision queries.
#pragma once

#include "render/materials/base_material.h"

class cHcCollisionMaterial : public cHcBaseMaterial
{
public:
    void apply(unsigned int, cHcLightingRig*, bool) override {}
    void finalApply() override {}
    void unapply() override {}
    // The base fields copied.
    cHcBaseMaterial* clone() override;
};
