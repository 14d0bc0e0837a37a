// Changes a material's values for one model instance's draw and puts them
// back: the draw interface makes the modifier of the draw context restore the
// material it holds and modify the next one before each apply, and restore
// when it leaves the context. Modifiers write the material's plain data
// members directly.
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

    // Changes values of the material for the draw that follows, remembering
    // what restore needs.
    virtual void modify(cHcBaseMaterial&) {}
    // Puts back exactly what modify changed.
    virtual void restore(cHcBaseMaterial&) {}
    // Bytes a copy needs, and the copy made in such a block: a copied draw
    // context gets its own modifier this way, so a modifier holds no resource
    // of its own. A derived modifier overrides both.
    virtual int getSize() const { return sizeof(cHcMaterialModifier); }
    virtual cHcMaterialModifier* copyInto(void* block) const
    {
        return new (block) cHcMaterialModifier(*this);
    }

    unsigned int mFlags = 0;
    // The material modified last and not yet restored; the draw interface
    // sets and clears it.
    cHcBaseMaterial* mHeldMaterial = nullptr;
};
