// Host-only calls of the graphics stand-in: the call record that tests read,
// a full reset, and direct looks at the embedded frame buffer.
#pragma once

#include <cstdint>

// Back to the state of a fresh program: registers, FIFO, break point,
// callbacks, the embedded frame buffer and the record.
void GXHostReset();

// While recording is on, every call of the library is kept, in order, as its
// name and its arguments ("GXSetBlendMode(1, 4, 5, 0)"; pointers as hex,
// floats with %g). Switching it on starts an empty record.
void GXHostSetRecording(bool on);
uint32_t GXHostRecordCount();
// The i-th recorded call; valid until the record changes.
const char* GXHostRecordedCall(uint32_t index);

// While on, draw commands (immediate primitives, display lists) are read from
// the FIFO but draw nothing; every state command still runs. Benchmarks
// measure with it what the CPU spends sending a frame, apart from the
// software processor's drawing (work the console's graphics processor did
// alongside the CPU). Off after GXHostReset.
void GXHostSetDrawsDropped(bool on);

// Pictures nobody looks at (a run without a window that writes only some
// of its frames). GXHostSetPictureWanted(false) says that the picture drawn
// from here on, up to the next call, will not be seen: it takes its place
// among the commands, so commands held by the break point keep the choice
// made when they were written. Until the next call every command still runs
// (registers, matrices, textures, callbacks, draw-sync tokens as ever), but
// draw commands read no vertices and fill no pixels, and a display copy
// converts nothing; its clear still leaves the embedded frame buffer as a
// drawn picture would. The caller promises that such a picture ends with a
// display copy that clears what it drew. Wanted after GXHostReset.
//
// Between a hold (GXHostHoldDrawing, counted) and its release, among the
// commands like the choice, everything is drawn: engine objects that copy
// the frame buffer into textures hold while they draw what they copy. As a last guard, a texture copy, a peek or a wanted
// picture that finds the frame buffer missing skipped drawing turns
// skipping off until GXHostReset and prints one warning on standard error.
void GXHostSetPictureWanted(bool wanted);
void GXHostHoldDrawing();
void GXHostReleaseDrawing();
// False once the guard has turned skipping off.
bool GXHostSkippingAllowed();
// Turns skipping off as the guard does, with its one warning naming why:
// for a caller that finds a picture it needed skipped.
void GXHostStopSkipping(const char* why);
// Whether the last display copy into any of the bytes [xfb, xfb + bytes)
// was skipped, so that they hold an older picture than a drawn run's.
bool GXHostXfbSkipped(const void* xfb, uint32_t bytes);
// Display copies skipped and made since GXHostReset.
uint32_t GXHostDisplayCopiesSkipped();
uint32_t GXHostDisplayCopiesMade();

// Texture images decoded since the program started: loads the decode cache
// could not serve (the texture cache's misses), for tests of the cache.
uint32_t GXHostImagesDecoded();

// Commands written but held back by the break point.
uint32_t GXHostPendingCommands();

// Pixel of the embedded frame buffer as RGBA bytes, and its depth.
void GXHostPeekEfb(uint32_t x, uint32_t y, uint8_t rgba[4], uint32_t* depth);

// A number that moves on with every call that sets vertex-loading state
// (descriptors, attribute formats, arrays) and with GXInit, counted on the
// thread issuing commands. A caller that set that state and finds the
// number where it left it knows the processor will read the next vertices
// as it set them, and need not send the state again. Display lists change
// none of it here: their register loads are skipped.
uint32_t GXHostVertexStateStamp();
