// Materials. Stand-in: no material is created from assets yet; the draw
// interface calls these hooks, which a material overrides.
#pragma once

class cHcLightingRig;

class cHcBaseMaterial
{
public:
    virtual ~cHcBaseMaterial() = default;

    static void removeAll();

    // Per-frame animation of the material's values.
    virtual void update() {}
    // Sets the graphics state of one pass.
    virtual void apply(unsigned int, cHcLightingRig*, bool) {}
    // State that must be set right before the first primitive drawn with it.
    virtual void finalApply() {}
};
