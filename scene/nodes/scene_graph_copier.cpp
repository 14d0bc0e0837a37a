/*
 * Maps a source model's parts to the copy's parts by position: controllers by their slot in the
 * source array, and materials by the index the material reports.
 */
#include "scene/nodes/scene_graph_copier.h"

#include "render/materials/base_material.h"
#include "scene/geometry/geometry.h"

cHcGeometryLODController* cHcSceneGraphCopier::copyOf(const cHcGeometryLODController* controller) const
{
    for (uint32_t i = 0; i < mSource.mLODControllerCount; ++i)
        if (controller == &mSource.mLODControllers[i])
            return i < mDestination.mLODControllerCount ? &mDestination.mLODControllers[i] : nullptr;
    return nullptr;
}

cHcBaseMaterial* cHcSceneGraphCopier::copyOf(const cHcBaseMaterial* material) const
{
    if (material == nullptr)
        return nullptr;
    const uint32_t index = material->getIndexGeometryOwned();
    // An index at or past the copy's material count gives null.
    return index < mDestination.mMaterialCount ? mDestination.mMaterials[index] : nullptr;
}
