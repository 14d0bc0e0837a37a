#pragma once

#include "particles/descriptors/linked_descriptor.h"

// "Sorted" and "Render_Order" as trails, meshes and procedural meshes read
// them: the order also sets the render mode. True when token was one of them.
inline bool ReadOrderToken(CParticleDescriptor& pd, EArchiveToken token, const SReadScratch& scratch)
{
    switch (token)
    {
    case eTokSorted:
        ReadSorted(pd, scratch.miInt);
        return true;
    case eTokRender_Order:
        pd.Render_Order = scratch.miInt;
        pd.muRenderModes = RenderModeForOrder(scratch.miInt);
        return true;
    default:
        return false;
    }
}

// Writes the "Sorted" line; true when token was it.
inline bool WriteSortedToken(const CParticleDescriptor& pd, CTokenArchive& archive, EArchiveToken token)
{
    if (token != eTokSorted)
    {
        return false;
    }
    archive.WriteToken(token, WrittenSorted(pd));
    return true;
}
