#include "scene/nodes/material_nodes.h"

#include <new>

#include "render/materials/base_material.h"

void cHcSGCollisionNode::setPrimitiveSetByDesc(cHcCollisionPrimitiveSetDesc& desc)
{
    mPrimitiveSet.~cHcPrimitiveSet();
    if (desc.mPrimitiveSet != nullptr)
        new (&mPrimitiveSet) cHcPrimitiveSet(*desc.mPrimitiveSet);
    else
        new (&mPrimitiveSet) cHcPrimitiveSet();
    delete desc.mPrimitiveSet;
    delete &desc;
}

cHcCollisionPrimitiveSetDesc& cHcSGCollisionNode::getPrimitiveSetByDesc() const
{
    static cHcCollisionPrimitiveSetDesc sEmpty;
    return sEmpty;
}

void cHcSGMatPrimListInserter::setMaterial(cHcBaseMaterial* material)
{
    mPrimitiveListHead = material != nullptr ? &material->mPrimitiveSets : nullptr;
}
