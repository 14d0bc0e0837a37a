#pragma once

#include <cstdint>
#include <type_traits>

// An integer rectangle given by its edges; right and bottom are the larger
// values and are exclusive for the overlap tests (rectangles that only share an
// edge do not overlap).
class cFxRectangle
{
public:
    std::uint32_t mLeft;
    std::uint32_t mTop;
    std::uint32_t mRight;
    std::uint32_t mBottom;

    // The part that both rectangles cover. Returns false, leaving `out` alone,
    // when they do not overlap.
    bool calculateOverlappedRect(const cFxRectangle& other, cFxRectangle& out) const;
    // As calculateOverlappedRect, but when one rectangle lies within the other
    // (touching edges allowed) the inner one is returned unchanged.
    bool createOverlappedRect(const cFxRectangle& other, cFxRectangle& out) const;

    bool operator==(const cFxRectangle& o) const
    {
        return mLeft == o.mLeft && mTop == o.mTop && mRight == o.mRight && mBottom == o.mBottom;
    }

private:
    bool contains(const cFxRectangle& inner) const
    {
        return inner.mLeft >= mLeft && inner.mRight <= mRight && inner.mTop >= mTop &&
               inner.mBottom <= mBottom;
    }
};

static_assert(sizeof(cFxRectangle) == 16);
static_assert(std::is_standard_layout_v<cFxRectangle> && std::is_trivially_copyable_v<cFxRectangle>);
