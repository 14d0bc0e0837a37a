// The render mode record shared by the graphics and video libraries: how the
// embedded frame buffer is laid out, copied and shown. 60 bytes, as on the
// console, so code that copies or compares whole records sees the same size.
#pragma once

#include <cstdint>

struct GXRenderModeObj
{
    uint32_t viTVmode;  // video mode: format << 2 | interlace mode
    uint16_t fbWidth;   // embedded frame buffer width in pixels
    uint16_t efbHeight; // embedded frame buffer height in lines
    uint16_t xfbHeight; // external frame buffer height in lines
    uint16_t viXOrigin;
    uint16_t viYOrigin;
    uint16_t viWidth;
    uint16_t viHeight;
    uint32_t xFBmode;        // 0 single field, 1 double field
    uint8_t field_rendering; // render one field per frame
    uint8_t aa;              // antialiased (multisampled) pixel format
    uint8_t sample_pattern[12][2];
    uint8_t vfilter[7]; // vertical filter taps of the copy
};
static_assert(sizeof(GXRenderModeObj) == 60, "render mode record is 60 bytes");
