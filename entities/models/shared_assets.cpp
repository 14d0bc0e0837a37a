/*
 * Wraps the reference-counted registries so that every request uses the lower-cased name. It also
 * handles a registry that is not yet set up: requests then give null and releases do nothing.
 */
#include "entities/models/shared_assets.h"

#include "entities/models/comp_model.h"
#include "scene/geometry/geometry.h"
#include "services/refcount/ref_count.h"

namespace Entity
{

int findBone(const cHcGeometry& geometry, const cFxString<char>& name)
{
    // The name is compared using the composite model's bone-name length.
    return geometry.findTransformByName(cFxName<char>(name), cCompModel::kBoneNameLength);
}

cFxString<char> lowerCaseAssetName(const cFxString<char>& name)
{
    // Goes through a 16-bit string to use its lower-casing, then back to 8-bit.
    return cFxString<char>(cFxString<char16_t>(name).toLower());
}

cHcGeometry* requestGeom(const cFxString<char>& name, cFxMemoryHeap& heap)
{
    RefCount::tGeomArray* geoms = RefCount::getGeoms();
    return geoms != nullptr ? geoms->newItem(lowerCaseAssetName(name), heap) : nullptr;
}

cHcTextureGroup* requestTexGroup(const cFxString<char>& name, cFxMemoryHeap& heap)
{
    RefCount::tTexGroupArray* groups = RefCount::getTexGroups();
    return groups != nullptr ? groups->newItem(lowerCaseAssetName(name), heap) : nullptr;
}

void releaseGeom(cHcGeometry* geometry, cFxMemoryHeap& heap)
{
    RefCount::tGeomArray* geoms = RefCount::getGeoms();
    if (geoms != nullptr)
        geoms->deleteItem(geometry, heap);
}

void releaseTexGroup(cHcTextureGroup* group, cFxMemoryHeap& heap)
{
    RefCount::tTexGroupArray* groups = RefCount::getTexGroups();
    if (groups != nullptr)
        groups->deleteItem(group, heap);
}

} // namespace Entity
