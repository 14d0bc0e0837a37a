// Simple movie player stand-in: plays one movie of the project's container
// (FORMAT.md) from the disc, frame by frame, into a texture it draws with the
// graphics library. Frames fall due by the video interface's retrace clock at
// the movie's own rate, so a headless run shows the same frame in the same
// game frame every time. There is no sound track: the audio calls only
// succeed.
//
// Main thread only. Calls before THPSimpleInit, or that need an open movie
// or a buffer the player lacks, fail without effect. While the drive reports
// an error (DVDGetDriveStatus -1, 4, 6 or 11) every read fails at once rather
// than wait for the disc: a decode answers THP_SIMPLE_DECODE_ERROR and goes
// on from the same frame once the drive reads again.
#pragma once

#include <cstdint>

#include "platform/gx/render_mode.h"

struct THPVideoInfo
{
    uint32_t xSize;
    uint32_t ySize;
    uint32_t videoType; // 0: progressive frames
};

struct THPAudioInfo
{
    uint32_t sndChannels; // 0: no sound track
    uint32_t sndFrequency;
    uint32_t sndNumSamples;
    uint32_t sndNumTracks;
};

struct THPHeader
{
    char magic[4];
    uint32_t version;
    uint32_t numFrames;
    uint32_t frameRate; // frames per second
    uint32_t xSize;
    uint32_t ySize;
    uint32_t largestFrameSize; // bytes of the largest coded frame
};

// THPSimpleDecode's answers.
enum : int32_t
{
    THP_SIMPLE_DECODE_ERROR = -1,     // no movie or buffer, a failed read or a damaged frame
    THP_SIMPLE_DECODE_OK = 0,         // the next frame, from the read-ahead
    THP_SIMPLE_DECODE_NOT_DUE = 1,    // no frame due yet, or every frame decoded
    THP_SIMPLE_DECODE_READ_AHEAD = 2, // decoded; the read-ahead is now empty
    THP_SIMPLE_DECODE_READ_DIRECT = 3 // the read-ahead was empty: read straight from the disc
};

// Frames the read-ahead holds.
constexpr uint32_t THP_SIMPLE_READ_AHEAD_FRAMES = 4;

bool THPSimpleInit(int32_t audioSystem);
// Closes any open movie and forgets the buffer.
void THPSimpleQuit();
// Opens a movie by its disc path and checks its header and frame table;
// false (nothing open) when the file is missing or not a valid movie.
bool THPSimpleOpen(const char* fileName);
bool THPSimpleClose();
bool THPSimpleGetVideoInfo(THPVideoInfo* info);
bool THPSimpleGetAudioInfo(THPAudioInfo* info);
bool THPSimpleGetHeader(THPHeader* header);
// Bytes the open movie needs: the decoded frame and the read-ahead, each a
// multiple of 32; 0 with no movie open.
uint32_t THPSimpleCalcNeedMemory();
// The caller's block of THPSimpleCalcNeedMemory() bytes, 32-byte aligned,
// kept until the movie closes.
bool THPSimpleSetBuffer(void* buffer);
bool THPSimpleAudioStart();
bool THPSimpleAudioStop();
// Decodes the next frame when it is due (track must be 0). The first call
// starts the movie's clock.
int32_t THPSimpleDecode(int32_t track);
// Fills the read-ahead from the disc. Looping is not supported: loop must be
// false.
bool THPSimplePreLoad(bool loop);
// Empties the read-ahead.
bool THPSimpleLoadStop();
// Draws the last decoded frame at (x, y) with the size given, in the frame
// pixels of the render mode; answers the frame's number, or -1 when there is
// none to draw.
int32_t THPSimpleDrawCurrentFrame(const GXRenderModeObj* mode, uint32_t x, uint32_t y, uint32_t width,
                                  uint32_t height);
// The number of the last decoded frame, -1 before the first.
int32_t THPSimpleGetCurrentFrame();

// Host only: why the last THPSimpleOpen failed ("" after a success).
const char* THPHostGetOpenError();
// Host only: back to the state before THPSimpleInit (tests).
void THPHostReset();
// The decoded frame's texels (RGB565 in the graphics library's tiled layout),
// null before the first frame.
const uint8_t* THPHostGetDecodedFrame();
