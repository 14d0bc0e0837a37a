// The television: shows presented frames in a host window, writes them to
// image files on request, or both. Engine code never calls this; the program
// connects it to the video output (VISetPresentCallback).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/vi/present.h"

struct sTVSettings
{
    bool window = false;           // open a host window
    const char* dumpDir = nullptr; // write frames as PNG files here (null: none)
    uint32_t dumpEvery = 1;        // write every Nth presented frame
    bool feedInput = false;        // the window's mouse, keys and controllers are the remotes (tv_input.h)
};

// Opens the window and/or prepares the dump directory. False with a message on
// standard error when it cannot (no display, directory not writable).
bool TVOpen(const sTVSettings& settings);
// Shows or writes one frame; matches VIPresentCallback (user is unused).
void TVPresent(const sVIPresentFrame& frame, void* user);
// Writes the frame presented last under its number, when frames are written
// and dumpEvery passed it over, so that a run ending between two written
// frames leaves its last picture. Its frame buffer must still hold what was
// shown.
void TVWriteLastFrame();
// True once the user has closed the window (the program then presses power).
bool TVCloseRequested();
// Services the window's events; call from the main thread once per frame.
void TVPoll();
void TVClose();

// Where the picture shows in a resized window: the largest rectangle of the
// picture's aspect, centred, with black bars at the sides or at the top and
// bottom. A picture of no size (nothing has been shown yet) is nowhere: the
// rectangle is empty.
struct sTVRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};
sTVRect TVPictureRect(uint32_t pictureWidth, uint32_t pictureHeight, int32_t windowWidth,
                      int32_t windowHeight);
// The remote's pointer for the mouse at (column, row) of the window: false
// over the bars (the pointer is then off the screen); else x and y from -1 to
// 1 across the picture (x = 2 · column in the picture / its width − 1).
bool TVPointerInPicture(const sTVRect& picture, int32_t column, int32_t row, float* x, float* y);

// Frame files are named "frame_%06u.png" by the number of the presented frame
// (0 for the first frame presented after TVOpen).

// Converts a presented frame to 8-bit RGB, 3 bytes per pixel, width × height
// pixels; a black frame gives black.
void TVConvertToRgb(const sVIPresentFrame& frame, uint8_t* rgb);
// Writes an 8-bit RGB PNG. False with a message on standard error when the
// file cannot be written.
bool TVWritePng(const char* path, uint32_t width, uint32_t height, const uint8_t* rgb);
// Reads a PNG as 8-bit RGB into rgb (capacity bytes). False with a message on
// standard error when the file is missing, not a PNG, damaged or too large.
bool TVReadPng(const char* path, uint32_t* width, uint32_t* height, uint8_t* rgb, size_t capacity);

// The television's speakers: the host's sound device, through SDL, playing
// 48 kHz stereo 16-bit frames that `pull` fills on SDL's audio thread
// (AudioHostPull of platform/audio fits). False with one message on
// standard error when SDL or the device cannot be had; SDL's audio driver
// may be chosen with SDL_AUDIODRIVER.
using TVSpeakerPullFunction = void (*)(int16_t* frames, uint32_t count, void* user);
bool TVOpenSpeakers(TVSpeakerPullFunction pull, void* user);
void TVCloseSpeakers();
