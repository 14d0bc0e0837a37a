/*
 * Intersects integer rectangles, with a shortcut for nesting.
 */
#include "foundation/maths/rectangle.h"

#include <algorithm>

bool cFxRectangle::calculateOverlappedRect(const cFxRectangle& other, cFxRectangle& out) const
{
    // Strict tests: (0,0,10,10) and (5,5,20,20) give (5,5,10,10), while (10,0,20,10) only shares
    // an edge and gives false.
    const bool overlaps =
        other.mLeft < mRight && other.mRight > mLeft && other.mTop < mBottom && other.mBottom > mTop;
    if (!overlaps)
    {
        return false;
    }
    // Plain integer arithmetic: the edges stay exact over the whole 32-bit range.
    out.mLeft = std::max(mLeft, other.mLeft);
    out.mRight = std::min(mRight, other.mRight);
    out.mTop = std::max(mTop, other.mTop);
    out.mBottom = std::min(mBottom, other.mBottom);
    return true;
}

bool cFxRectangle::createOverlappedRect(const cFxRectangle& other, cFxRectangle& out) const
{
    // Nesting is tested first with touching edges allowed, so the edge rectangle (10,0,10,10)
    // inside (0,0,10,10) is returned even though it does not overlap.
    if (contains(other))
    {
        out = other;
        return true;
    }
    if (other.contains(*this))
    {
        out = *this;
        return true;
    }
    return calculateOverlappedRect(other, out);
}
