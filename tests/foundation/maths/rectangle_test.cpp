/*
 * Tests overlap and equality of cFxRectangle over a table of cases. Each output starts as
 * kUntouched, which shows whether a function wrote its output. calculateOverlappedRect and
 * createOverlappedRect agree on every case in the table, but differ for an empty rectangle that
 * lies on an edge.
 */
#include "foundation/maths/rectangle.h"

#include <gtest/gtest.h>

#include <ostream>

// Defined outside the anonymous namespace so that gtest can print rectangles in its failure
// messages.
std::ostream& operator<<(std::ostream& os, const cFxRectangle& r)
{
    return os << "(" << r.mLeft << ", " << r.mTop << ", " << r.mRight << ", " << r.mBottom << ")";
}

namespace
{

// A sentinel output: a function that reports no overlap must leave it unchanged.
constexpr cFxRectangle kUntouched{111, 222, 333, 444};

struct OverlapCase
{
    const char* what;
    cFxRectangle a, b;
    bool overlap;            // what both functions return
    cFxRectangle calculated; // calculateOverlappedRect's output when overlap
    cFxRectangle created;    // createOverlappedRect's output when overlap
};

const OverlapCase kOverlapCases[] = {
    {"touching side by side", {0, 0, 10, 10}, {10, 0, 20, 10}, false, {}, {}},
    {"touching one above the other", {0, 0, 10, 10}, {0, 10, 10, 20}, false, {}, {}},
    {"apart", {0, 0, 10, 10}, {50, 50, 60, 60}, false, {}, {}},
    {"overlap in x only", {0, 0, 10, 10}, {5, 20, 15, 30}, false, {}, {}},
    {"partial overlap", {0, 0, 10, 10}, {5, 5, 15, 15}, true, {5, 5, 10, 10}, {5, 5, 10, 10}},
    {"other inside this", {0, 0, 10, 10}, {2, 2, 5, 5}, true, {2, 2, 5, 5}, {2, 2, 5, 5}},
    {"this inside other", {2, 2, 5, 5}, {0, 0, 10, 10}, true, {2, 2, 5, 5}, {2, 2, 5, 5}},
    {"identical", {3, 4, 8, 9}, {3, 4, 8, 9}, true, {3, 4, 8, 9}, {3, 4, 8, 9}},
    {"cross shape", {0, 4, 20, 6}, {9, 0, 11, 20}, true, {9, 4, 11, 6}, {9, 4, 11, 6}},
    // Coordinates beyond 2^24 stay exact.
    {"large coordinates",
     {16777217, 16777219, 0xFFFFFFFFu, 0xFFFFFFFFu},
     {0, 0, 4294967291u, 4294967293u},
     true,
     {16777217, 16777219, 4294967291u, 4294967293u},
     {16777217, 16777219, 4294967291u, 4294967293u}},
};

TEST(Rectangle, OverlapTable)
{
    for (const OverlapCase& c : kOverlapCases)
    {
        cFxRectangle calculated = kUntouched;
        cFxRectangle created = kUntouched;
        EXPECT_EQ(c.a.calculateOverlappedRect(c.b, calculated), c.overlap) << c.what;
        EXPECT_EQ(c.a.createOverlappedRect(c.b, created), c.overlap) << c.what;
        // The expected output is used only when overlap is true; otherwise the output must still
        // equal the sentinel.
        EXPECT_EQ(calculated, c.overlap ? c.calculated : kUntouched) << c.what;
        EXPECT_EQ(created, c.overlap ? c.created : kUntouched) << c.what;
    }
}

TEST(Rectangle, CreateReturnsAContainedEmptyRectangleUnchanged)
{
    // Containment is checked before overlap, with edges allowed to touch.
    const cFxRectangle outer{0, 0, 10, 10};
    // A zero-width rectangle lying on outer's right edge at x = 10. createOverlappedRect returns
    // it as it is, while calculateOverlappedRect finds no overlap and leaves its output untouched.
    const cFxRectangle onEdge{10, 2, 10, 5};
    cFxRectangle created = kUntouched;
    cFxRectangle calculated = kUntouched;
    EXPECT_TRUE(outer.createOverlappedRect(onEdge, created));
    EXPECT_EQ(created, onEdge);
    EXPECT_FALSE(outer.calculateOverlappedRect(onEdge, calculated));
    EXPECT_EQ(calculated, kUntouched);
}

TEST(Rectangle, EqualityComparesAllFourEdges)
{
    // Each case below changes one edge to 9, so every field is shown to take part in the
    // comparison.
    const cFxRectangle r{1, 2, 3, 4};
    EXPECT_TRUE(r == (cFxRectangle{1, 2, 3, 4}));
    EXPECT_FALSE(r == (cFxRectangle{9, 2, 3, 4}));
    EXPECT_FALSE(r == (cFxRectangle{1, 9, 3, 4}));
    EXPECT_FALSE(r == (cFxRectangle{1, 2, 9, 4}));
    EXPECT_FALSE(r == (cFxRectangle{1, 2, 3, 9}));
}

} // namespace
