#pragma once

#include "particles/runtime/frame_of_reference.h"

// The drawing placement of a particle's position and orientation in frame f
// (none: as they are): turned with the frame after its offset when the frame
// is turned, then moved to the frame's interpolated position.
inline void PlaceForDrawing(const CParticleFoR* f, FTVector& position, FTMatrix& orientation)
{
    if (f == nullptr)
    {
        return;
    }
    if (f->mbOrientationSet)
    {
        FTVector local;
        local.SetAdd(position, f->mDirection);
        position.SetMul(f->mOrientation, local);
        MatrixMultiply(orientation, orientation, f->mOrientation);
    }
    position += f->mRenderPos;
}
