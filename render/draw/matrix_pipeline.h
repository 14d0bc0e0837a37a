// The draw interface's cache of matrices between object, world, view,
// projected and target space. Stand-in: only the view-to-projected matrix,
// which a camera sets; until one does it is the default camera's (near 0.25,
// far 2000), so the fog planes derived from it are always ordered.
#pragma once

#include "foundation/maths/matrix4x4.h"

class cHcMatrixPipeline
{
public:
    cHcMatrixPipeline();

    // In the graphics library's layout: element [row][column] at row * 4 + column.
    const cFxMatrix4x4& getViewToProjected() const { return mViewToProjected; }
    void setViewToProjected(const cFxMatrix4x4& matrix) { mViewToProjected = matrix; }

private:
    cFxMatrix4x4 mViewToProjected;
};
