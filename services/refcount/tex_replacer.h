// Finds the texture of a model's materials whose name begins with a prefix,
// and puts another texture into that slot (re-skinning a shared model).
#pragma once

#include "foundation/text/string.h"

class cHcBaseMaterial;
class cHcTexture;

namespace Entity
{
class cCompModel;
}

namespace Graphics
{

class cTexReplacer
{
public:
    // No match yet.
    cTexReplacer() = default;
    // findTexture over every material of the component's model in order: a
    // later matching material replaces an earlier match. Defined with the
    // model component (entities/models/comp_model.cpp), which lies above.
    cTexReplacer(Entity::cCompModel& model, cFxString<char> prefix);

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
