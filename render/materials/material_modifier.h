// Changes a material for the duration of one model draw and puts it back.
// Stand-in: the base does nothing; the draw interface keeps the material it
// holds.
#pragma once

class cHcBaseMaterial;

class cHcMaterialModifier
{
public:
    virtual ~cHcMaterialModifier() = default;

    virtual void modify(cHcBaseMaterial*) {}
    virtual void restore(cHcBaseMaterial*) {}

    cHcBaseMaterial* mHeldMaterial = nullptr;
};
