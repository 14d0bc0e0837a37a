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
    GXClearVtxDesc();
    if (set.mFormatList != nullptr)
        GXSetVtxAttrFmtv(GX_VTXFMT0, set.mFormatList);
    if (set.mDescriptorList != nullptr)
        GXSetVtxDescv(set.mDescriptorList);
    if (set.mDisplayList != nullptr)
        GXCallDisplayList(set.mDisplayList, set.mDisplayListSize);
}
