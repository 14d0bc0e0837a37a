#include "render/geometry/dynamic_geometry.h"

#include "platform/gx/gx.h"
#include "render/draw/draw_interface.h"
#include "render/geometry/primitive_set.h"

// The array table ends at an entry without an attribute. Reflection texture
// coordinates come with their own code.
void cHcDrawInterfaceWii::setArrays(const cHcPrimitiveSet& set)
{
    const cHcPrimitiveSetData& data = set.mData;
    for (const sHcVertexArrayEntry* array = data.mArrays; array != nullptr && array->mAttribute != 0; ++array)
        GXSetArray(static_cast<GXAttr>(array->mAttribute), data.getArrayData(*array),
                   static_cast<uint8_t>(array->mStride));
}
