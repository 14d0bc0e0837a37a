// The standard render modes, overscan adjustment and the vertical scale of
// the display copy.
#include "platform/gx/gx_internal.h"

namespace
{

// TV mode = format << 2 | scan: formats 0 NTSC, 2 MPAL, 5 EuRGB60; scan 0
// interlaced, 2 progressive.
constexpr uint32_t kInterlaced = 0;
constexpr uint32_t kProgressive = 2;

constexpr uint8_t kCentreSamples[12][2] = {{6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6},
                                           {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}, {6, 6}};
constexpr uint8_t kAaSamples[12][2] = {{3, 2}, {9, 6}, {3, 10}, {3, 2}, {9, 6}, {3, 10},
                                       {9, 2}, {3, 6}, {9, 10}, {9, 2}, {3, 6}, {9, 10}};

GXRenderModeObj makeMode(uint32_t format, uint32_t scan, bool aa)
{
    GXRenderModeObj m = {};
    m.viTVmode = format << 2 | scan;
    m.fbWidth = 640;
    m.efbHeight = aa ? 242 : 480;
    m.xfbHeight = 480;
    m.viXOrigin = 40; // (720 - 640) / 2
    m.viYOrigin = 0;
    m.viWidth = 640;
    m.viHeight = 480;
    m.xFBmode = scan == kProgressive ? 0 : 1; // progressive: single field, else double field
    m.field_rendering = 0;
    m.aa = aa ? 1 : 0;
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 2; ++j)
            m.sample_pattern[i][j] = aa ? kAaSamples[i][j] : kCentreSamples[i][j];
    // A progressive picture needs no flicker filter; interlaced and
    // antialiased pictures blend each line with its neighbours.
    const uint8_t interlaced[7] = {8, 8, 10, 12, 10, 8, 8};
    const uint8_t progressive[7] = {0, 0, 21, 22, 21, 0, 0};
    const uint8_t antialiased[7] = {4, 8, 12, 16, 12, 8, 4};
    const uint8_t* taps = aa ? antialiased : scan == kProgressive ? progressive : interlaced;
    for (int i = 0; i < 7; ++i)
        m.vfilter[i] = taps[i];
    return m;
}

} // namespace

GXRenderModeObj GXNtsc480IntDf = makeMode(0, kInterlaced, false);
GXRenderModeObj GXNtsc480IntAa = makeMode(0, kInterlaced, true);
GXRenderModeObj GXNtsc480Prog = makeMode(0, kProgressive, false);
GXRenderModeObj GXNtsc480ProgAa = makeMode(0, kProgressive, true);
GXRenderModeObj GXMpal480IntDf = makeMode(2, kInterlaced, false);
GXRenderModeObj GXMpal480IntAa = makeMode(2, kInterlaced, true);
GXRenderModeObj GXMpal480Prog = makeMode(2, kProgressive, false);
GXRenderModeObj GXMpal480ProgAa = makeMode(2, kProgressive, true);
GXRenderModeObj GXEurgb60Hz480IntDf = makeMode(5, kInterlaced, false);
GXRenderModeObj GXEurgb60Hz480IntAa = makeMode(5, kInterlaced, true);
GXRenderModeObj GXEurgb60Hz480Prog = makeMode(5, kProgressive, false);
GXRenderModeObj GXEurgb60Hz480ProgAa = makeMode(5, kProgressive, true);

void GXAdjustForOverscan(const GXRenderModeObj* in, GXRenderModeObj* out, uint16_t hor, uint16_t ver)
{
    if (in != out)
        *out = *in;
    const uint16_t width = static_cast<uint16_t>(in->fbWidth - 2 * hor);
    // An antialiased frame is rendered in two halves: each loses the overscan once.
    const uint16_t efbCut = static_cast<uint16_t>(in->aa ? ver : 2 * ver);
    const bool singleFieldInterlaced = in->xFBmode == 0 && (in->viTVmode & 3) != kProgressive;
    const uint16_t xfbCut = static_cast<uint16_t>(singleFieldInterlaced ? ver : 2 * ver);
    out->fbWidth = width;
    out->efbHeight = static_cast<uint16_t>(in->efbHeight - efbCut);
    out->xfbHeight = static_cast<uint16_t>(in->xfbHeight - xfbCut);
    out->viXOrigin = static_cast<uint16_t>(in->viXOrigin + hor);
    out->viYOrigin = static_cast<uint16_t>(in->viYOrigin + ver);
    out->viWidth = static_cast<uint16_t>(in->viWidth - 2 * hor);
    out->viHeight = static_cast<uint16_t>(in->viHeight - 2 * ver);
}

uint16_t GXGetNumXfbLines(uint16_t efbHeight, float yScale)
{
    if (efbHeight == 0 || yScale <= 0.0f)
        return 0;
    const uint32_t step = static_cast<uint32_t>(256.0f / yScale) & 0x1FF;
    if (step == 0)
        return efbHeight;
    return static_cast<uint16_t>((static_cast<uint32_t>(efbHeight - 1) * 256) / step + 1);
}

float GXGetYScaleFactor(uint16_t efbHeight, uint16_t xfbHeight)
{
    if (efbHeight == 0 || xfbHeight == 0)
        return 1.0f;
    // The copy steps through the source in 1/256 lines: take the largest
    // scale whose line count does not pass the external height.
    uint32_t step = static_cast<uint32_t>(256.0f * efbHeight / xfbHeight);
    step = step == 0 ? 1 : step;
    float scale = 256.0f / static_cast<float>(step);
    while (GXGetNumXfbLines(efbHeight, scale) > xfbHeight && step < 0x1FF)
    {
        ++step;
        scale = 256.0f / static_cast<float>(step);
    }
    return scale;
}
