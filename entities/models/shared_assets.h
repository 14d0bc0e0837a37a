// Requests and releases of shared models and texture groups in the
// reference-counted registries, by the lower-case form of the name: every
// entity, resource and preloader that names the same asset in any letter case
// holds the one loaded object.
#pragma once

#include "foundation/text/string.h"

class cFxMemoryHeap;
class cHcGeometry;
class cHcTextureGroup;

namespace Entity
{

// The index of the geometry's transform of that name, compared whole and in
// any letter case; -1 when none.
int findBone(const cHcGeometry& geometry, const cFxString<char>& name);

// The foundation's lower-casing, through 16-bit characters.
cFxString<char> lowerCaseAssetName(const cFxString<char>& name);

// The loaded item with one more reference, or a new load; null when the
// registry is not set up or the asset does not load.
cHcGeometry* requestGeom(const cFxString<char>& name, cFxMemoryHeap& heap);
cHcTextureGroup* requestTexGroup(const cFxString<char>& name, cFxMemoryHeap& heap);
// One reference less; the last one unloads. A name that did not load holds
// null in its entry, and null gives back one such reference.
void releaseGeom(cHcGeometry* geometry, cFxMemoryHeap& heap);
void releaseTexGroup(cHcTextureGroup* group, cFxMemoryHeap& heap);

} // namespace Entity
