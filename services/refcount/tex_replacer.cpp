/*
 * Looks through a material's texture slots for a texture whose name starts with a prefix, and
 * remembers the material and slot. A later replaceWith then writes a new texture pointer straight
 * into that slot.
 */
#include "services/refcount/tex_replacer.h"

#include <cstring>

#include "render/materials/base_material.h"
#include "render/textures/texture.h"

namespace Graphics
{

bool cTexReplacer::findTexture(cHcBaseMaterial& material, cFxString<char> prefix)
{
    const int prefixLength = prefix.length();
    for (int slot = 0; slot < material.getTextureByNameCount(); ++slot)
    {
        const cHcTexture* texture = material.getTexture(slot);
        if (texture == nullptr)
            continue;
        const cFxString<char> name = texture->getName();
        if (name.length() < prefixLength)
            continue;
        // The length check keeps memcmp within the name. Only the prefix's bytes are compared, so
        // an empty prefix matches the first non-empty slot.
        if (std::memcmp(name.getCStr(), prefix.getCStr(), static_cast<size_t>(prefixLength)) == 0)
        {
            mMaterial = &material;
            mSlot = slot;
            return true;
        }
    }
    return false;
}

void cTexReplacer::replaceWith(cHcTexture& texture)
{
    if (mMaterial == nullptr || mSlot < 0)
        return;
    mMaterial->mTextures[mSlot] = &texture;
}

} // namespace Graphics
