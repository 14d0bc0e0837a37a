// Finds the texture of a model's materials whose name begins with a prefix,
// and puts another texture into that slot (re-skinning a shared model).
#pragma once

#include "foundation/text/string.h"

class cHcBaseMaterial;
class cHcTexture;

namespace Graphics
{

class cTexReplacer
{
public:
    // No match yet. The constructor over a model component, which searches
    // every material of the model, comes with the model component.
    cTexReplacer() = default;

    // The first texture slot of the material, in slot order and skipping
    // empty slots, whose texture name begins with the prefix (exactly, case
    // sensitive; a prefix longer than the name never matches). A match is
    // remembered, replacing an earlier one.
    bool findTexture(cHcBaseMaterial& material, cFxString<char> prefix);
    // Puts the texture into the remembered slot; without a match, nothing.
    void replaceWith(cHcTexture& texture);

    cHcBaseMaterial* getMaterial() const { return mMaterial; }
    int getSlot() const { return mSlot; }

private:
    cHcBaseMaterial* mMaterial = nullptr;
    int mSlot = -1;
};

} // namespace Graphics
