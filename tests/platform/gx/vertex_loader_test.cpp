// Display lists against immediate mode, indexed arrays and vertex formats.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gx/gx.h"
#include "platform/gx/gx_host.h"
#include "tests/platform/gx/gx_test_support.h"

using namespace gxtest;

namespace
{

// Appends f as four bytes, most significant first, to build arrays in the big-endian order the
// indexed loader reads; memcpy takes the float's bit pattern without breaking aliasing rules. For
// example, 1.0f (bits 0x3F800000) becomes 3F 80 00 00.
void putBeFloat(std::vector<uint8_t>& out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(bits >> shift));
}

// Four strip vertices in pixel coordinates of the 48×48 frame, all at depth -0.5; the strip's
// triangles (0,1,2) and (1,2,3) together cover the frame's middle.
const float kPositions[4][3] = {{4, 4, -0.5f}, {4, 40, -0.5f}, {44, 8, -0.5f}, {36, 44, -0.5f}};
const uint8_t kColors[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};

// Draws one coloured strip twice, once by immediate calls and once from a display list of 16-bit
// indices into arrays, and requires the two frames to match.
TEST(GXVertexLoaderTest, DisplayListStripDrawsTheSamePixelsAsImmediateMode)
{
    begin2D(48, 48, GXColor{0, 0, 0, 255});
    // Immediate mode sends each vertex's position and then its colour, the same attribute order
    // the indexed list later uses.
    GXBegin(GX_TRIANGLESTRIP, GX_VTXFMT0, 4);
    for (int i = 0; i < 4; ++i)
    {
        GXPosition3f32(kPositions[i][0], kPositions[i][1], kPositions[i][2]);
        GXColor4u8(kColors[i][0], kColors[i][1], kColors[i][2], kColors[i][3]);
    }
    GXEnd();
    const sImage immediate = capture(48, 48);

    // Arrays in the processor's byte order; the list indexes them in reverse.
    std::vector<uint8_t> positions, colors;
    // Writes the vertices last to first, so array entry k holds vertex 3-k; the list's indices 3,
    // 2, 1, 0 undo this. Its first vertex reads entry 3, which is kPositions[0].
    for (int i = 3; i >= 0; --i)
    {
        for (float f : kPositions[i])
            putBeFloat(positions, f);
        colors.insert(colors.end(), kColors[i], kColors[i] + 4);
    }
    std::vector<uint8_t> list = {0x98, 0x00, 0x04};
    for (uint8_t i = 0; i < 4; ++i)
    {
        const uint8_t index = static_cast<uint8_t>(3 - i);
        // Each index takes two bytes, high byte first; the high byte is zero because the indices
        // stay below 4.
        list.insert(list.end(), {0x00, index, 0x00, index}); // position index, colour index
    }
    // Three leading bytes plus four vertices of four bytes make 19 bytes, so 13 zero bytes bring
    // the list to 32.
    list.resize(32, 0x00); // padded with no-operations

    begin2D(48, 48, GXColor{0, 0, 0, 255});
    // Clears the descriptor left from immediate mode before both attributes are declared as 16-bit
    // indices.
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
    GXSetVtxDesc(GX_VA_CLR0, GX_INDEX16);
    // A stride of 12 is three 4-byte floats per position; the colour stride of 4 is one RGBA8
    // entry.
    GXSetArray(GX_VA_POS, positions.data(), 12);
    GXSetArray(GX_VA_CLR0, colors.data(), 4);
    GXCallDisplayList(list.data(), static_cast<uint32_t>(list.size()));
    const sImage listed = capture(48, 48);

    EXPECT_EQ(listed.rgb, immediate.rgb);
    // Requiring a bright middle keeps the equality above from passing when both draws left the
    // frame black.
    EXPECT_GT(immediate.at(20, 20)[0] + immediate.at(20, 20)[1] + immediate.at(20, 20)[2], 200)
        << "the strip covers the middle";
}

TEST(GXVertexLoaderTest, ListFormatsOfTheModelFilesDrawTheirStrip)
{
    // Position, colour and texture coordinate 0 as the model files describe
    // them: the descriptor and format lists end with attribute 255.
    begin2D(32, 32, GXColor{0, 0, 0, 255});
    // Both lists end with their GX_VA_NULL entry.
    const GXVtxDescList desc[] = {{GX_VA_POS, GX_INDEX16}, {GX_VA_CLR0, GX_INDEX16}, {GX_VA_NULL, GX_NONE}};
    const GXVtxAttrFmtList fmt[] = {{GX_VA_POS, GX_POS_XYZ, GX_F32, 0},
                                    {GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0},
                                    {GX_VA_NULL, GX_POS_XYZ, GX_F32, 0}};
    GXClearVtxDesc();
    GXSetVtxDescv(desc);
    GXSetVtxAttrFmtv(GX_VTXFMT0, fmt);
    std::vector<uint8_t> positions;
    for (float f : {0.0f, 0.0f, -0.5f, 0.0f, 32.0f, -0.5f, 32.0f, 0.0f, -0.5f, 32.0f, 32.0f, -0.5f})
        putBeFloat(positions, f);
    const uint8_t white[4] = {255, 255, 255, 255};
    GXSetArray(GX_VA_POS, positions.data(), 12);
    // With a stride of 0, every colour index reads the same four white bytes.
    GXSetArray(GX_VA_CLR0, white, 0);
    // Position indices 0 to 3 pick the corners (0,0), (0,32), (32,0) and (32,32), a strip over the
    // whole frame; the bytes not listed are zero.
    const uint8_t list[32] = {0x98, 0, 4, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0};
    GXCallDisplayList(list, sizeof list);
    const sImage frame = capture(32, 32);
    // (1,1) and (30,30) lie in different triangles of the strip, so both triangles must be drawn.
    expectColor(frame, 1, 1, 255, 255, 255);
    expectColor(frame, 30, 30, 255, 255, 255);
}

TEST(GXVertexLoaderTest, AListEndingInsideAVertexDrawsNothingOfIt)
{
    begin2D(16, 16, GXColor{0, 0, 0, 255});
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_INDEX16);
    std::vector<uint8_t> positions;
    for (float f : {0.0f, 0.0f, -0.5f, 0.0f, 16.0f, -0.5f, 16.0f, 0.0f, -0.5f})
        putBeFloat(positions, f);
    GXSetArray(GX_VA_POS, positions.data(), 12);
    // Three two-byte position indices need six bytes after the first three, but only five follow,
    // so the list ends inside its third vertex.
    const uint8_t truncated[] = {0x90, 0, 3, 0, 0, 0, 1, 0};
    GXCallDisplayList(truncated, sizeof truncated);
    const sImage frame = capture(16, 16);
    // (2,2) lies inside the triangle the three positions would form, so black there shows that
    // none of it was drawn.
    expectColor(frame, 2, 2, 0, 0, 0);
}

// Dropped draws leave the frame as it was while state commands still take
// effect; a reset draws again.
TEST(GXVertexLoaderTest, DroppedDrawsDrawNothingAndStateStillChanges)
{
    begin2D(16, 16, GXColor{0, 0, 0, 255});
    GXHostSetDrawsDropped(true);
    // A logic-operation blend that inverts the destination, set while draws are dropped.
    GXSetBlendMode(GX_BM_LOGIC, GX_BL_ONE, GX_BL_ZERO, GX_LO_INV);
    quad(0, 0, 16, 16, GXColor{200, 100, 50, 255});
    uint8_t rgba[4];
    // Red is still 0, so the quad was dropped.
    GXHostPeekEfb(4, 4, rgba, nullptr);
    EXPECT_EQ(0, rgba[0]);
    GXHostSetDrawsDropped(false);
    // The logic operation set while dropping now inverts the black frame.
    quad(0, 0, 16, 16, GXColor{200, 100, 50, 255});
    GXHostPeekEfb(4, 4, rgba, nullptr);
    // Black inverted gives 255 whatever the quad's colour, which proves the mode set while
    // dropping took effect.
    EXPECT_EQ(255, rgba[0]);
    EXPECT_EQ(255, rgba[1]);
    GXHostSetDrawsDropped(true);
    // Here begin2D is the reset: the quad shows its own red of 200, so neither the dropping nor
    // the inverting blend survives it.
    begin2D(16, 16, GXColor{0, 0, 0, 255});
    quad(0, 0, 16, 16, GXColor{200, 100, 50, 255});
    GXHostPeekEfb(4, 4, rgba, nullptr);
    EXPECT_EQ(200, rgba[0]);
}

TEST(GXVertexLoaderTest, FillRuleDrawsSharedEdgesOnce)
{
    // Two triangles sharing a diagonal, added with one-blending: a pixel drawn
    // twice would come out brighter.
    begin2D(16, 16, GXColor{0, 0, 0, 255});
    // Adds source to destination over black: a pixel drawn once reads 100, one drawn twice reads
    // 200.
    GXSetBlendMode(GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_CLEAR);
    quad(0, 0, 16, 16, GXColor{100, 100, 100, 255});
    const sImage frame = capture(16, 16);
    // Every pixel must be within 2 of 100, so no pixel is missed (0) or drawn twice (200).
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x)
            ASSERT_NEAR(frame.at(x, y)[1], 100, 2) << x << "," << y;
}

} // namespace
