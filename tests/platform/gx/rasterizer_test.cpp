// Set-up and rasterizing of triangles whose screen coordinates no viewport of
// the processor can give.
#include <gtest/gtest.h>

#include <limits>

#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "tests/platform/gx/gx_test_support.h"

using namespace gxtest;

namespace
{

// A garbage viewport (as a damaged display list sets one) puts the corners
// of an ordinary quad beyond any screen, or makes them not numbers: the
// triangles are dropped, and the frame keeps its clear colour.
TEST(GXRasterizerTest, TrianglesBeyondAnyScreenAreDroppedWholeAndUnharmed)
{
    const struct
    {
        const char* name;
        float width;
        float height;
    } cases[] = {
        {"huge", 1e12f, 1e12f},
        {"huge and flipped", -1e12f, 1e12f},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 8.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        begin2D(8, 8, GXColor{10, 20, 30, 255});
        GXSetViewport(0, 0, c.width, c.height, 0, 1);
        quad(1, 1, 7, 7, GXColor{255, 255, 255, 255});
        GXDrawDone();
        uint8_t rgba[4];
        GXHostPeekEfb(4, 4, rgba, nullptr);
        EXPECT_EQ(rgba[0], 10);
        EXPECT_EQ(rgba[1], 20);
        EXPECT_EQ(rgba[2], 30);
    }
}

} // namespace
