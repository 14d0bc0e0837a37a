/*
 * Copies only the base fields when cloned, since this material draws nothing.
 */
#include "render/materials/collision_material.h"

cHcBaseMaterial* cHcCollisionMaterial::clone()
{
    cHcCollisionMaterial* copy = new cHcCollisionMaterial;
    if (copy != nullptr)
        copy->copyBaseFields(*this);
    return copy;
}
