// What leaves the video output: at each retrace the video stand-in hands the
// external frame buffer it shows to whoever presents frames (a window, an
// image writer, a test). The buffer holds 2 bytes per pixel as Y'CbCr 4:2:2,
// each pair of pixels stored as Y0, Cb, Y1, Cr (ITU-R BT.601, limited range).
#pragma once

#include <cstdint>

struct sVIPresentFrame
{
    const uint8_t* xfb;   // first byte of the shown frame buffer
    uint16_t width;       // pixels per line (the frame-buffer width)
    uint16_t height;      // lines (the external frame-buffer height)
    uint16_t stride;      // bytes per line
    bool black;           // video output still blanked: show black
    uint32_t retrace;     // retraces since VIInit
};

using VIPresentCallback = void (*)(const sVIPresentFrame& frame, void* user);

// Installs the presenter; null removes it. Called on the retrace thread (or
// the thread that steps the deterministic clock), after the pre-retrace
// callback has chosen the buffer and before the post-retrace callback.
void VISetPresentCallback(VIPresentCallback callback, void* user);
