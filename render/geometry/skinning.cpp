// Skinned primitive sets.
//
// Stand-in: the set is drawn undeformed, as a rigid set is, until the
// skinning code blends its vertices by the blending matrices.
#include "platform/gx/gx.h"
#include "render/draw/draw_interface.h"
#include "render/geometry/primitive_set.h"

void cHcDrawInterfaceWii::drawSkinnedSet(const cHcPrimitiveSet& set)
{
    mOwner->record({eHcDrawCall::drawSkinnedSet});
    const cHcPrimitiveSetData& data = set.mData;
    GXClearVtxDesc();
    if (data.mAttributeFormats != nullptr)
        GXSetVtxAttrFmtv(GX_VTXFMT0, data.mAttributeFormats);
    if (data.mIndexedDescriptors != nullptr)
        GXSetVtxDescv(data.mIndexedDescriptors);
    setArrays(set);
    if (data.mDisplayList != nullptr)
        GXCallDisplayList(data.mDisplayList, data.mDisplayListSize);
}
