// Shared set-up of the graphics tests: a small 2D frame, quads in immediate
// mode, frame capture through the display copy, and golden-image comparison.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gx/gx.h"
#include "tests/support/test_paths.h"

namespace gxtest
{

struct sImage
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;

    const uint8_t* at(uint32_t x, uint32_t y) const { return &rgb[(y * width + x) * 3]; }
};

// Fresh processor; an orthographic w × h frame with pixel coordinates (y
// down), one colour channel from the vertex colour, one stage passing it,
// no texture, no blending, no depth test, cleared to clearColor.
void begin2D(int width, int height, GXColor clearColor);

// Vertex format 0: position (3 floats) and colour (RGBA8) sent directly,
// plus texture coordinate 0 (2 floats) when textured.
void setVertexFormat(bool textured);

// Axis-aligned quad from (x0, y0) to (x1, y1), one colour per corner in the
// order top-left, bottom-left, bottom-right, top-right; texture coordinates
// 0..1 across it when textured.
void quad(float x0, float y0, float x1, float y1, const GXColor colors[4], bool textured);
void quad(float x0, float y0, float x1, float y1, GXColor color, bool textured = false);

// One stage: texture colour times vertex colour (textured) or the vertex colour.
void singleStage(bool textured);

// Copies width × height of the frame from its left edge and row `top`
// through the display copy and converts it to RGB, as the television shows
// it.
sImage capture(int width, int height, int top = 0);

// Compares with <dataDir>/gx/<name>.png, each channel within tolerance. On a
// mismatch writes <name>_actual.png and <name>_diff.png to golden_output/ in
// the working directory and fails. With ENGINE_BLESS_GOLDENS=1 in the
// environment the golden is rewritten instead.
void expectGoldenIn(const char* dataDir, const sImage& image, const std::string& name, int tolerance);

#ifdef ENGINE_TEST_DATA_FOLDER
// The golden in the calling test program's own data folder
// (tests/<folder>/data/gx/<name>.png).
inline void expectGolden(const sImage& image, const std::string& name, int tolerance = 2)
{
    expectGoldenIn(ENGINE_SOURCE_FILE(ENGINE_TEST_DATA_FOLDER).c_str(), image, name, tolerance);
}
#endif

void expectColor(const sImage& image, uint32_t x, uint32_t y, int r, int g, int b, int tolerance = 3);

} // namespace gxtest
