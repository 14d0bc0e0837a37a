// Changes a material for the duration of one model draw and puts it back.
// Stand-in: the base changes nothing; the draw interface keeps the material
// it holds.
#pragma once

#include <new>

class cHcBaseMaterial;

class cHcMaterialModifier
{
public:
    // Both low bits of the flags set: a copied draw context shares the
    // modifier instead of copying it.
    static constexpr unsigned int kSharedBits = 3;

    virtual ~cHcMaterialModifier() = default;

    virtual void modify(cHcBaseMaterial*) {}
    virtual void restore(cHcBaseMaterial*) {}
    // Bytes a copy needs, and the copy made in such a block (a derived
    // modifier overrides both).
    virtual int getSize() const { return sizeof(cHcMaterialModifier); }
    virtual cHcMaterialModifier* copyInto(void* block) const
    {
        return new (block) cHcMaterialModifier(*this);
    }

    unsigned int mFlags = 0;
    cHcBaseMaterial* mHeldMaterial = nullptr;
};
